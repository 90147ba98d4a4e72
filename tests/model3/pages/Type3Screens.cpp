// Screenshots of the type-3 plots page in both modes and of the factor editor, and the modelling
// report of the first subgroup written next to them (part of model3_screens, not a test).
#include "Model3Project.h"
#include "core/shell/MainWindow.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formLogin.h"
#include "model3/engine/ModelRecords.h"
#include "model3/pages/GroupTree.h"
#include "model3/pages/Model3Pages.h"
#include "model3/pages/formAddFactor.h"
#include "model3/pages/formParcels3St.h"
#include "model3/pages/formType3.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "core/DataMode.h"
#include "grid/UpdateDialog.h"
#include "platform/widgets/MessageBoxWidget.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QMessageBox>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace velm;
using namespace velm::model3;

// Called by the screenshot tool of the modelling pages with its window over Model3Project.
void TakeType3Screens(TWndMain& window, const Model3Project& data, const QString& out) {
    // The statements below change the project's rows before any page is opened, so every
    // screenshot shows these values.
    db::Connection& c = dm->ADOConnection;
    // Each parcel from ID 7 up gets a distinct FF1 value of 8 plus its ID, so parcel 7 gets 15 and
    // parcel 10 gets 18. Parcels below 7 keep what they had.
    c.exec("UPDATE Type3 SET FF1 = 8 + ParcelID WHERE ParcelID >= 7");
    c.exec("UPDATE Parcels SET Servitut = -5000 WHERE ID = 1");
    c.exec("UPDATE Parcels SET ServitutPercent = 10 WHERE ID = 2");
    c.exec("UPDATE Parcels SET AvSCCost = 1200 WHERE ID IN (3, 4)");
    // The two subgroups are set apart: the first gets AspCode 0 with fixed area and market cost,
    // and the second (next statement) gets AspCode 1 with FF1 as its model factor and encoded
    // factor and label data.
    c.exec("UPDATE Parcels3St SET AspCode = 0, Area = 1000, MarketCost = 1500000 WHERE GroupID = ?1", {data.subgroups[0]});
    c.exec("UPDATE Parcels3St SET AspCode = 1, ModelFactors = 'FF1', FactorsData = ?1, LabelsData = ?2 WHERE GroupID = ?3",
           {EncodeFactorsData({900, -25}), EncodeLabelsData({{}}), data.subgroups[1]});
    // Every message box is answered OK until the hook is replaced, so no box stops the run while
    // the pages are driven.
    SetMessageBoxHook([](const QString&, int) { return int(ID_OK); });
    // The actions are enabled first, so the trigger() calls below take effect whatever state the
    // window left them in.
    for (const char* action : {"aType3Calc", "aFactorsData", "aFactors", "aParcelsSt3"}) window.Action(QLatin1String(action))->setEnabled(true);
    window.Action(QStringLiteral("aType3Calc"))->trigger();
    window.ApplicationEventsIdle();
    QTest::mouseClick(frmType3->tbCalcCost, Qt::LeftButton);
    window.ApplicationEventsIdle();
    // The short wait lets the page paint before the window is grabbed.
    QTest::qWait(300);
    window.grab().save(out + QStringLiteral("/type3-calc-mode.png"));

    window.Action(QStringLiteral("aFactorsData"))->trigger();
    window.ApplicationEventsIdle();
    QTest::qWait(300);
    window.grab().save(out + QStringLiteral("/type3-list-mode.png"));

    // The filter button's drop-down, drawn over the window where it opens.
    QTimer::singleShot(300, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QPixmap shot = window.grab();
            QPainter painter(&shot);
            painter.drawPixmap(window.mapFromGlobal(menu->pos()), menu->grab());
            painter.end();
            shot.save(out + QStringLiteral("/type3-filter-menu.png"));
            menu->close();
        }
    });
    frmType3->tbFilter->showMenu();

    // Group modification of the qualitative factor over valued plots: the dialog, the one question
    // (a real message box), the page after "Да".
    c.exec("UPDATE Parcels SET SCCost = 100 + ID, Cost = (100 + ID) * Area WHERE CalcNo = 3");
    Type3CostsCalculated = true;
    frmType3->PageDataSet()->requery();
    window.ApplicationEventsIdle();
    // With the hook removed, the question and the end message reach real boxes, which the timers
    // below shoot and answer.
    SetMessageBoxHook({});
    InstallMessageBoxWidget();
    // This runs inside the update dialog's loop, which the tbModify click below opens and which
    // keeps that click from returning.
    QTimer::singleShot(300, [&] {
        grid::TfrmUpdate* dialog = grid::frmUpdate;
        const int item = dialog->cbFields->findText(QStringLiteral("Тип застройки"), Qt::MatchContains);
        dialog->cbFields->setCurrentIndex(item);
        // setCurrentIndex alone never emits activated, so the signal is sent by hand. This way the
        // dialog reacts as it would to a user's choice before cbLinkValue is set.
        emit dialog->cbFields->activated(item);
        dialog->cbLinkValue->setCurrentIndex(dialog->cbLinkValue->findText(QStringLiteral("Кирпичная")));
        dialog->grab().save(out + QStringLiteral("/group-modification.png"));
        // The question and the end message are real boxes: each is shot, then answered "Да" / OK.
        const auto answer = [&out](const char* name) {
            // If no modal box is up when the timer fires, nothing is shot or clicked.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->grab().save(out + QLatin1Char('/') + QLatin1String(name));
                QAbstractButton* yes = box->button(QMessageBox::Yes);
                (yes ? yes : box->buttons().front())->click();
            }
        };
        // Both timers are started before the OK click because that click does not return while the
        // question is open. They count from the same moment, so the end message is looked for 800
        // ms after the question.
        QTimer::singleShot(400, [answer] { answer("group-modification-question.png"); });
        QTimer::singleShot(1200, [answer] { answer("group-modification-end.png"); });
        QTest::mouseClick(dialog->bbOk, Qt::LeftButton);
        if (dialog->isVisible()) dialog->BitBtn2Click();
    });
    QTest::mouseClick(frmType3->tbModify, Qt::LeftButton);
    window.ApplicationEventsIdle();
    QTest::qWait(300);
    window.grab().save(out + QStringLiteral("/type3-after-group-modification.png"));
    // From here on, every box is answered OK again.
    SetMessageBoxHook([](const QString&, int) { return int(ID_OK); });

    window.Action(QStringLiteral("aFactors"))->trigger();
    window.ApplicationEventsIdle();
    // The editor is shot and then rejected from within its own loop, so that the edit click below
    // returns.
    QTimer::singleShot(300, [&] {
        frmAddFactor->grab().save(out + QStringLiteral("/factor-editor.png"));
        frmAddFactor->reject();
    });
    // Several buttons named tbEdit may exist. The visible one with this tooltip is preferred, and
    // the first one found is kept otherwise.
    QToolButton* edit = window.findChild<QToolButton*>(QStringLiteral("tbEdit"));
    for (QToolButton* b : window.findChildren<QToolButton*>(QStringLiteral("tbEdit")))
        if (b->isVisible() && b->toolTip() == QStringLiteral("Изменить фактор")) edit = b;
    dm->adtFactors->first();  // the qualitative factor
    if (edit) QTest::mouseClick(edit, Qt::LeftButton);

    window.Action(QStringLiteral("aParcelsSt3"))->trigger();
    SelectGroupNode(frmParcels3St->tv, data.subgroups[0]);
    QTest::mouseClick(frmParcels3St->cbStatModeling, Qt::LeftButton);
    QTest::mouseClick(frmParcels3St->rbLinModel, Qt::LeftButton);
    // The save dialog is answered with a path in the output folder: the suggested name without its
    // folders, plus .xlsx. For example, a/Group 1 becomes out/Group 1.xlsx.
    SetFileDialogHook([&](FileDialogKind, const QString& name) { return out + QLatin1Char('/') + QFileInfo(name).fileName() + QStringLiteral(".xlsx"); });
    QTest::mouseClick(frmParcels3St->tbExportModeling, Qt::LeftButton);
    // Both hooks are removed so that later code gets its normal dialogs.
    SetFileDialogHook({});
    SetMessageBoxHook({});
}
