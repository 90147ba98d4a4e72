/*
 * Lists the places of the address tree held by frmTreeKLADR, each with its code, in a two-column
 * read-only table, and saves that list as a text file. Each showing rebuilds the table through
 * FillList. FillList walks every tree item and looks up its code in the tree form's CodeList,
 * using the index kept in the item's user data. ListText turns the table into "name=code" lines.
 * btSaveClick writes those lines to a file chosen in the save dialog, proposing a name taken from
 * the first row.
 */
#include "formKLADRs.h"
#include "FileDialogs.h"
#include "formTreeKLADR.h"
#include "platform/AppMessageBox.h"
#include "platform/WorkFile.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velm {

TfrmKLADRs* frmKLADRs = nullptr;

TfrmKLADRs::TfrmKLADRs(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmKLADRs"));
    setWindowTitle(QStringLiteral("КЛАДР адресных объектов"));
    vle = new QTableWidget(0, 2, this);
    vle->setObjectName(QStringLiteral("vle"));
    vle->setHorizontalHeaderLabels({QStringLiteral("Регион/Район/Город"), QStringLiteral("КЛАДР")});
    vle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vle->verticalHeader()->hide();
    vle->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    BitBtn1 = new QPushButton(QStringLiteral("Закрыть"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    btSave = new QPushButton(QStringLiteral("Сохранить..."), this);
    btSave->setObjectName(QStringLiteral("btSave"));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(btSave, &QPushButton::clicked, this, [this] { btSaveClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btSave);
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(vle);
    layout->addLayout(buttons);
    resize(520, 480);
}

// The table is filled again on every showing, so it follows the address tree as it is at that
// moment.
void TfrmKLADRs::showEvent(QShowEvent* e) {
    FillList();
    QDialog::showEvent(e);
}

void TfrmKLADRs::FillList() {
    // The table is cleared first, so with no tree form it stays empty instead of keeping an
    // earlier list.
    vle->setRowCount(0);
    if (!frmTreeKLADR) return;
    // QTreeWidgetItemIterator visits every item, children included, depth first, so the rows
    // follow that order.
    for (QTreeWidgetItemIterator it(frmTreeKLADR->TreeKLADR); *it; ++it) {
        const int index = (*it)->data(0, Qt::UserRole).toInt();
        // Items whose stored index falls outside CodeList are skipped. An item with no user data
        // gives toInt() 0, so it takes the first code when CodeList is not empty.
        if (index < 0 || index >= frmTreeKLADR->CodeList.size()) continue;
        const QString name = (*it)->text(0);
        const QString code = frmTreeKLADR->CodeList[index];
        // findItems searches both columns, so only a match in column 0 counts as the same place.
        // For example, two places named "Ленинский" share one row, which ends up with the code of
        // the one visited later.
        const auto same = vle->findItems(name, Qt::MatchExactly);
        int row = -1;
        for (QTableWidgetItem* s : same)
            if (s->column() == 0) row = s->row();
        if (row < 0) {
            row = vle->rowCount();
            vle->insertRow(row);
            vle->setItem(row, 0, new QTableWidgetItem(name));
        }
        vle->setItem(row, 1, new QTableWidgetItem(code));
    }
}

QString TfrmKLADRs::ListText() const {
    QString text;
    // FillList puts both cells in every row it adds. An empty table gives an empty text.
    for (int r = 0; r < vle->rowCount(); ++r) text += vle->item(r, 0)->text() + QLatin1Char('=') + vle->item(r, 1)->text() + QLatin1Char('\n');
    return text;
}

bool TfrmKLADRs::btSaveClick() {
    // The proposed file name starts with the name in the first row, which is the first tree item
    // visited. With an empty table the proposal is only " (КЛАДР объектов).txt".
    const QString root = vle->rowCount() > 0 ? vle->item(0, 0)->text() : QString();
    const QString file = ChooseSaveFile(this, root + QStringLiteral(" (КЛАДР объектов).txt"),
                                        QStringLiteral("Текстовые файлы (*.txt)"), QStringLiteral("txt"));
    if (file.isEmpty()) return false;
    // WriteWholeFile gives an empty string on success and an error text otherwise; that text is
    // what the message box shows.
    const QString failed = WriteWholeFile(file, ListText().toUtf8());
    if (failed.isEmpty()) return true;
    AppMessageBox(failed, MB_ERROR);
    return false;
}

}  // namespace velm
