// The yields page driven as a user: choosing an address and a land user lists the rows with the
// yields the calculation gives in the test over the same rows; an empty method table refuses by
// name and writes nothing; the yield-data viewer shows, follows and saves the data text; the user
// role reads the yields but not the data.
#include "AgroPagesFixture.h"
#include "agro/calc/YieldCalculator.h"
#include "agro/forms/CalcPochvyFigures.h"
#include "agro/forms/formKoefData.h"
#include "agro/forms/formYields.h"
#include "core/shell/FileDialogs.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace velm;

namespace {

// Each test starts with the yields page already shown through the "aYields" action. TearDown
// clears the file-dialog hook and deletes the data viewer, so neither carries over into the next
// test.
class YieldsPageTest : public AgroPagesFixture {
protected:
    void SetUp() override {
        AgroPagesFixture::SetUp();
        page = frmYields;
        ASSERT_NE(page, nullptr);
        showAction("aYields");
        ASSERT_TRUE(page->isVisible());
    }
    void TearDown() override {
        SetFileDialogHook({});
        delete frmKoefData;
        AgroPagesFixture::TearDown();
    }
    // Chooses a land user in the combo as the user does.
    void choose(const QString& name) {
        // findText gives -1 for a name the combo lacks, and the assertion then stops the test and
        // names the missing land user.
        page->cbZors->setCurrentIndex(page->cbZors->findText(name));
        ASSERT_GE(page->cbZors->currentIndex(), 0) << name.toStdString();
        // setCurrentIndex does not emit activated, because Qt sends that signal only on a user's
        // choice, so it is raised by hand. The idle pass lets the page finish reacting before the
        // test reads the grid.
        emit page->cbZors->activated(page->cbZors->currentIndex());
        WndMain->ApplicationEventsIdle();
    }
    // The text the grid shows in a column for record `row` (0-based).
    QString cell(int row, int column) const {
        // Reading a cell moves the grid's current record to `row`, so each call also changes which
        // record is current.
        grid::TTavDBGrid* g = page->Grid();
        g->RecordIndex = row;
        return g->Column(column)->Field.GetDisplayText();
    }
    QString listedCode(int row) {
        // RecordPeek takes a 1-based record number, hence row + 1. The field is read while the
        // peek object is still alive.
        db::DataSet::RecordPeek peek(*dm->adsCalcPochvy, row + 1);
        return dm->adsCalcPochvy->field(QStringLiteral("Code")).value().toString();
    }
    agro::CropValues expected(const agro::SoilRow& row) {
        // The page is checked against the calculator over the same reference data for the one row,
        // not against fixed numbers, so the test follows any change in the method.
        agro::YieldCalculator calc(p.reference);
        return calc.calcYields({row}).yields.front();
    }
    QString snapshot() {
        QStringList all;
        // Every column of every ZorPochvy row is joined in a fixed order, so equal snapshots taken
        // before and after a choice show the page wrote nothing to that table.
        db::Statement s = p.db().prepare(QStringLiteral("SELECT * FROM ZorPochvy ORDER BY ZorID, RegPochvaID, AgroZoneNo"));
        while (s.step())
            for (int i = 0; i < s.columnCount(); ++i) all << s.value(i).toString();
        return all.join(QLatin1Char('|'));
    }

    TfrmYields* page = nullptr;
};

TEST_F(YieldsPageTest, TheRowsOfTheAddressOrOfALandUserShowTheirYieldsPerCrop) {
    EXPECT_EQ(cell(0, 3), QString()) << "showing the page computes nothing";
    page->AddressChanged(QLatin1String(kDistrict));
    EXPECT_EQ(page->cbZors->currentIndex(), -1);
    ASSERT_EQ(dm->adsCalcPochvy->recordCount(), 2) << "no land user chosen: every land user of the address";
    // Column 3 holds crop 1, so the second listed row must show rowB's crop-1 yield with two
    // decimals.
    EXPECT_EQ(cell(1, 3), QString::number(expected(rowB)[1], 'f', 2));

    choose(QStringLiteral("СПК Заря"));
    ASSERT_EQ(dm->adsCalcPochvy->recordCount(), 1);
    ASSERT_EQ(listedCode(0), QStringLiteral("П-1"));
    const agro::CropValues want = expected(rowA);
    // Grid columns 3.. are crops 1..13, hayfield and pasture: bare fallow has no yield.
    const int crops[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16};
    // The grid has three leading columns plus the 15 crop columns listed above, 18 in all.
    ASSERT_EQ(page->Grid()->GetColCount(), 3 + int(std::size(crops)));
    int shownYields = 0;
    for (int i = 0; i < int(std::size(crops)); ++i) {
        SCOPED_TRACE(crops[i]);
        EXPECT_EQ(page->CropColumn(crops[i]), 3 + i);
        const QString text = cell(0, 3 + i);
        if (want[crops[i]] == 0) {
            EXPECT_EQ(text, QString()) << "a zero yield shows as an empty cell";
        } else {
            EXPECT_EQ(text, QString::number(want[crops[i]], 'f', 2));
            ++shownYields;
        }
    }
    // This keeps the loop from passing on a row whose yields all come out as zero.
    EXPECT_GT(shownYields, 5);
    EXPECT_EQ(page->Grid()->GetHeaderCell(3, 0)->Caption, QStringLiteral("Нормативная урожайность (ц/га)"));
}

TEST_F(YieldsPageTest, AnEmptyMethodTableRefusesByNameShowsNoYieldAndWritesNothing) {
    page->AddressChanged(QLatin1String(kDistrict));
    for (const char* table : {"KoefK2", "T5_1", "Uravnenia", "MSostav"}) {
        SCOPED_TRACE(table);
        p.db().exec(QStringLiteral("DROP TABLE IF EXISTS saved; CREATE TABLE saved AS SELECT * FROM %1; DELETE FROM %1")
                        .arg(QLatin1String(table)));
        const QString before = snapshot();
        shown.clear();
        choose(QStringLiteral("СПК Заря"));
        // An empty table must produce exactly one message, not one per row or per crop.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QStringLiteral("Не заполнена таблица коэффициентов методики %1").arg(table)))
            << shown[0].toStdString();
        for (int c = 3; c < page->Grid()->GetColCount(); ++c) EXPECT_EQ(cell(0, c), QString()) << c;
        EXPECT_EQ(snapshot(), before);
        p.db().exec(QStringLiteral("INSERT INTO %1 SELECT * FROM saved").arg(QLatin1String(table)));
    }
    // With every table restored, the same choice shows no message and the yields are back.
    shown.clear();
    choose(QStringLiteral("СПК Заря"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_NE(cell(0, 3), QString());
}

TEST_F(YieldsPageTest, TheViewerShowsFollowsAndSavesTheDataOfTheListedRows) {
    page->AddressChanged(QLatin1String(kDistrict));
    choose(QStringLiteral("СПК Заря"));
    // The data button opens the viewer form, which the test reaches through frmKoefData.
    ASSERT_TRUE(click(page->tbCalcData));
    ASSERT_NE(frmKoefData, nullptr);
    EXPECT_TRUE(frmKoefData->isVisible());
    EXPECT_EQ(frmKoefData->windowTitle(), QStringLiteral("Данные, использовавшиеся для расчета урожайности культур"));
    const QString text = frmKoefData->mLog->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Почва с кодом П-1: Данные для расчета урожайности культур")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("K2 = ")));

    const QString path = p.dir.file(QStringLiteral("данные.txt"));
    QString proposed;
    // The hook stands in for the save dialog. It records the file name the viewer proposes and
    // answers with a path in the test directory.
    SetFileDialogHook([&](FileDialogKind, const QString& name) {
        proposed = name;
        return path;
    });
    QTest::mouseClick(frmKoefData->bbSave, Qt::LeftButton);
    EXPECT_EQ(proposed, QStringLiteral("Расчетные данные.txt"));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(saved.readAll()).contains(QStringLiteral("Номер строки: 1")));

    // A new choice refreshes the open viewer.
    choose(QStringLiteral("СПК Рассвет"));
    EXPECT_TRUE(frmKoefData->mLog->toPlainText().contains(QStringLiteral("Почва с кодом П-2")));
    EXPECT_FALSE(frmKoefData->mLog->toPlainText().contains(QStringLiteral("Почва с кодом П-1")));
    // BitBtn1 closes the viewer.
    QTest::mouseClick(frmKoefData->BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(frmKoefData->isVisible());
}

TEST_F(YieldsPageTest, TheUserRoleReadsTheYieldsButNotTheCalculationData) {
    // The user role is set before any address is chosen, so the page builds its state for a
    // non-admin from the start.
    IsAdmin = false;
    page->AddressChanged(QLatin1String(kDistrict));
    choose(QStringLiteral("СПК Заря"));
    EXPECT_NE(cell(0, 3), QString());
    // The user still sees yields, but the data viewer cannot be opened.
    EXPECT_FALSE(page->tbCalcData->isEnabled());
}

}  // namespace
