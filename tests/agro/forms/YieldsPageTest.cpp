// The yields page driven as a user: choosing an address and a land user computes the yields,
// which must equal the calculation run in the test over the same rows; a header click re-sorts
// and recomputes; "Отмена" stops the calculation; an empty method table refuses by name and
// writes nothing; the yield-data viewer shows and saves the text; both roles read the page.
#include "AgroPagesFixture.h"
#include "agro/calc/YieldCalculator.h"
#include "agro/forms/ProgressCalcYields.h"
#include "agro/forms/formKoefData.h"
#include "agro/forms/formYields.h"
#include "agro/run/CalcSoils.h"
#include "core/shell/FileDialogs.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace velm;

namespace {

class YieldsPageTest : public AgroPagesFixture {
protected:
    void SetUp() override {
        AgroPagesFixture::SetUp();
        page = frmYields;
        ASSERT_NE(page, nullptr);
        showAction("aYields");
        ASSERT_TRUE(page->isVisible());
        EXPECT_EQ(page->Results().rowCount(), 0) << "showing the page computes nothing";
        page->AddressChanged(QLatin1String(kDistrict));
    }
    void TearDown() override {
        SetFileDialogHook({});
        AgroPagesFixture::TearDown();
    }
    // Chooses a land user in the combo as the user does.
    void choose(const QString& name) {
        page->cbZors->setCurrentIndex(page->cbZors->findText(name));
        ASSERT_GE(page->cbZors->currentIndex(), 0) << name.toStdString();
        emit page->cbZors->activated(page->cbZors->currentIndex());
    }
    // The text the grid shows in a crop column for record `row` (0-based).
    QString cell(int row, int column) const {
        grid::TTavDBGrid* g = page->DBYieldGrid;
        g->RecordIndex = row;
        return g->Column(column)->Field.GetDisplayText();
    }
    QString shownCode(int row) {
        db::DataSet::RecordPeek peek(*dm->adsCalcPochvy, row + 1);
        return dm->adsCalcPochvy->field(QStringLiteral("Code")).value().toString();
    }
    agro::CropValues expected(const agro::SoilRow& row) {
        agro::YieldCalculator calc(p.reference);
        return calc.calcYields({row}).yields.front();
    }
    QString snapshot() {
        QStringList all;
        db::Statement s = p.db().prepare(QStringLiteral("SELECT * FROM ZorPochvy ORDER BY ZorID, RegPochvaID, AgroZoneNo"));
        while (s.step())
            for (int i = 0; i < s.columnCount(); ++i) all << s.value(i).toString();
        return all.join(QLatin1Char('|'));
    }

    TfrmYields* page = nullptr;
};

TEST_F(YieldsPageTest, ChoosingALandUserComputesTheYieldsOfItsRows) {
    EXPECT_EQ(page->cbZors->currentIndex(), -1);
    EXPECT_EQ(dm->adsCalcPochvy->recordCount(), 2) << "no land user chosen: every land user of the address";
    EXPECT_EQ(page->Results().rowCount(), 2);
    EXPECT_DOUBLE_EQ(page->Results().yields[1][1], expected(rowB)[1]);
    choose(QStringLiteral("СПК Заря"));
    ASSERT_EQ(dm->adsCalcPochvy->recordCount(), 1);
    ASSERT_EQ(page->Results().rowCount(), 1);
    const agro::CropValues want = expected(rowA);
    // Grid columns 3.. are crops 1..13, hayfield and pasture.
    const int crops[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16};
    int shownYields = 0;
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(crops[i]);
        EXPECT_DOUBLE_EQ(page->Results().yields[0][crops[i]], want[crops[i]]);
        const QString text = cell(0, 3 + i);
        if (want[crops[i]] == 0) EXPECT_EQ(text, QString()) << "a zero yield shows as an empty cell";
        else {
            EXPECT_EQ(text, QString::number(want[crops[i]], 'f', 2));
            ++shownYields;
        }
    }
    EXPECT_GT(shownYields, 5);
    EXPECT_EQ(page->DBYieldGrid->GetHeaderCell(3, 0)->Caption, QStringLiteral("Нормативная урожайность (ц/га)"));

    choose(QStringLiteral("СПК Рассвет"));
    ASSERT_EQ(dm->adsCalcPochvy->recordCount(), 1);
    EXPECT_EQ(shownCode(0), QStringLiteral("П-2"));
}

TEST_F(YieldsPageTest, AHeaderClickReSortsTheRowsAndComputesThemAgainInTheNewOrder) {
    // A second, shallower row of the same land user gives other yields.
    const agro::SoilRow rowC = p.addRow(zarya, QStringLiteral("П-9"), 1, 1, 12);
    choose(QStringLiteral("СПК Заря"));
    ASSERT_EQ(dm->adsCalcPochvy->recordCount(), 2);
    EXPECT_EQ(shownCode(0), QStringLiteral("П-1"));
    EXPECT_DOUBLE_EQ(page->Results().yields[0][1], expected(rowA)[1]);
    ASSERT_NE(expected(rowA)[1], expected(rowC)[1]);

    grid::TTavDBGrid* g = page->DBYieldGrid;
    const QPoint codeHeader = g->CellRect(1, 1).center();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, codeHeader);  // ascending
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, codeHeader);  // descending
    ASSERT_EQ(shownCode(0), QStringLiteral("П-9"));
    EXPECT_DOUBLE_EQ(page->Results().yields[0][1], expected(rowC)[1]);
    EXPECT_DOUBLE_EQ(page->Results().yields[1][1], expected(rowA)[1]);
    EXPECT_EQ(cell(0, 3), QString::number(expected(rowC)[1], 'f', 2));

    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, codeHeader);  // back to the soil code's order
    ASSERT_EQ(shownCode(0), QStringLiteral("П-1"));
    EXPECT_DOUBLE_EQ(page->Results().yields[0][1], expected(rowA)[1]);
}

TEST_F(YieldsPageTest, RowsReReadByAnotherWindowShowNoYieldsOfTheFormerRows) {
    choose(QStringLiteral("СПК Заря"));
    ASSERT_NE(cell(0, 3), QString());
    agro::LoadSoilsOfAddress(rassvet, QString());
    ASSERT_EQ(shownCode(0), QStringLiteral("П-2"));
    EXPECT_EQ(page->Results().rowCount(), 0);
    EXPECT_EQ(cell(0, 3), QString());
}

TEST_F(YieldsPageTest, CancelStopsBeforeTheNextRow) {
    p.addRow(zarya, QStringLiteral("П-9"), 1, 1, 12);
    // The user presses "Отмена" once the bar shows that the first row is done.
    QObject::connect(page->Progress->pb, &QProgressBar::valueChanged, page, [this](int v) {
        if (v == 1 && page->Progress->btCancel->isEnabled() && page->Progress->isVisible())
            QTest::mouseClick(page->Progress->btCancel, Qt::LeftButton);
    });
    choose(QStringLiteral("СПК Заря"));
    ASSERT_EQ(page->Results().rowCount(), 2);
    EXPECT_TRUE(page->Results().cancelled);
    EXPECT_DOUBLE_EQ(page->Results().yields[0][1], expected(rowA)[1]);
    EXPECT_EQ(page->Results().yields[1][1], 0.0) << "the row after the cancel is not computed";
    EXPECT_EQ(cell(1, 3), QString());
    EXPECT_FALSE(page->Progress->isVisible());
}

TEST_F(YieldsPageTest, AnEmptyMethodTableRefusesByNameShowsNoFigureAndWritesNothing) {
    for (const char* table : {"KoefK2", "T5_1", "Uravnenia", "MSostav"}) {
        SCOPED_TRACE(table);
        p.db().exec(QStringLiteral("DROP TABLE IF EXISTS saved; CREATE TABLE saved AS SELECT * FROM %1; DELETE FROM %1")
                        .arg(QLatin1String(table)));
        const QString before = snapshot();
        shown.clear();
        choose(QStringLiteral("СПК Заря"));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QStringLiteral("Не заполнена таблица коэффициентов методики %1").arg(table)))
            << shown[0].toStdString();
        EXPECT_EQ(page->Results().rowCount(), 0);
        EXPECT_EQ(cell(0, 3), QString());
        EXPECT_EQ(snapshot(), before);
        p.db().exec(QStringLiteral("INSERT INTO %1 SELECT * FROM saved").arg(QLatin1String(table)));
    }
    shown.clear();
    choose(QStringLiteral("СПК Заря"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(page->Results().rowCount(), 1);
}

TEST_F(YieldsPageTest, TheViewerShowsAndSavesTheDataOfTheLastCalculation) {
    choose(QStringLiteral("СПК Заря"));
    WndMain->ApplicationEventsIdle();
    ASSERT_TRUE(click(page->tbCalcData));
    ASSERT_NE(frmKoefData, nullptr);
    EXPECT_TRUE(frmKoefData->isVisible());
    const QString text = frmKoefData->mLog->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Почва с кодом П-1: Данные для расчета урожайности культур"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("K2 = ")));

    const QString path = p.dir.file(QStringLiteral("данные.txt"));
    QString proposed;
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
    QTest::mouseClick(frmKoefData->BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(frmKoefData->isVisible());
}

TEST_F(YieldsPageTest, TheUserRoleReadsTheYieldsButNotTheCalculationData) {
    IsAdmin = false;
    choose(QStringLiteral("СПК Заря"));
    WndMain->ApplicationEventsIdle();
    EXPECT_EQ(page->Results().rowCount(), 1);
    EXPECT_NE(cell(0, 3), QString());
    EXPECT_FALSE(page->tbCalcData->isEnabled());
    IsAdmin = true;
    WndMain->ApplicationEventsIdle();
    EXPECT_TRUE(page->tbCalcData->isEnabled());
}

}  // namespace
