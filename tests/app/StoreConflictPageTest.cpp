// Two users typing into one cell of one plot, each in a program of his own: the plots list asks
// before its store overwrites what the other stored since the list showed the row, and after each
// answer the list and the file agree.
#include "DialogScript.h"
#include "OtherProgramSql.h"
#include "PageDriving.h"
#include "core/shell/MainWindow.h"
#include "core/shell/pages/PageBase.h"
#include "grid/TavDBGrid.h"
#include "grid/TavInplaceEdit.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velm;
using pagedriving::SeededPages;

namespace {

class StoreConflictPage : public SeededPages {
protected:
    QString path() { return projectDir.file("p.velm"); }
    double storedCost(qint64 plot) {
        return db::Connection(path())
            .scalar(QStringLiteral("SELECT Cost FROM Parcels WHERE ID = ?"), {plot})
            .toDouble();
    }
};

// A look at the question for whoever runs the tests with VELM_SCREENSHOT_DIR set.
void screenshot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QTest::qWait(300);
    // The whole screen where there is one (the question over the list), else the question alone.
    QPixmap shot = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->grabWindow(0) : QPixmap();
    if (shot.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen")) shot = w->window()->grab();
    shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace

TEST_F(StoreConflictPage, TheValueListAsksBeforeOverwritingAFigureAnotherUserStored) {
    struct Case {
        const char* button;
        double stored;  // what the file holds after the answer
        bool editing;   // the row is still in edit
    };
    constexpr double kMine = 222222.22, kTheirs = 111111.11;
    const Case cases[] = {
        {"btKeepMine", kMine, false},
        {"btTakeTheirs", kTheirs, false},
        {"btBackToEditing", kTheirs, true},
    };
    ASSERT_NO_FATAL_FAILURE(startSeeded());
    pagedriving::showAction("aType2");
    pagedriving::ShownColumn cost;
    ASSERT_NO_FATAL_FAILURE(pagedriving::findShownColumn("Cost2", cost));
    const auto [page, g, ds, col] = cost;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ds->first();
        const qint64 plot = ds->field(QStringLiteral("ParcelID")).asInteger();
        ASSERT_NO_FATAL_FAILURE(pagedriving::openCellEditor(*page, col));
        QTest::keyClicks(g->Editor, QStringLiteral("222222.22"));
        QTest::keyClick(g->Editor, Qt::Key_Return);
        ASSERT_TRUE(ds->isEditing());
        // The other user's program stores his figure into the same cell meanwhile.
        OtherProgramSql(path(), QStringLiteral("UPDATE Parcels SET Cost = %1 WHERE ID = %2")
                                    .arg(kTheirs, 0, 'f', 2)
                                    .arg(plot)
                                    .toUtf8()
                                    .constData());

        QString asked;
        DialogScript script;
        script.then([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            asked = box->text();
            if (round++ == 0) screenshot(box, QStringLiteral("store-conflict"));
            auto* b = box->findChild<QPushButton*>(QLatin1String(c.button));
            ASSERT_NE(b, nullptr);
            QTest::mouseClick(b, Qt::LeftButton);
        });
        QTest::mouseClick(page->tbEdit, Qt::LeftButton);  // the edit is stored as the edit mode ends
        EXPECT_TRUE(script.finished()) << "stored without a word";
        EXPECT_TRUE(asked.startsWith(QStringLiteral("Запись изменена другим пользователем после начала правки")))
            << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("111"))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("222"))) << asked.toStdString();

        EXPECT_DOUBLE_EQ(storedCost(plot), c.stored);
        EXPECT_EQ(ds->isEditing(), c.editing);
        EXPECT_DOUBLE_EQ(ds->field(QStringLiteral("Cost2")).asFloat(), c.editing ? kMine : c.stored)
            << "the row on screen is the row stored";
        if (ds->isEditing()) ds->cancel();
        page->EndEditMode();
        ASSERT_FALSE(ds->isEditing());
        // The next round starts from a list that shows the file.
        OtherProgramSql(path(),
                        QStringLiteral("UPDATE Parcels SET Cost = 1000 WHERE ID = %1").arg(plot).toUtf8().constData());
        ds->refreshRecord();
    }
}
