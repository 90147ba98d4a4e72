// The reference pages of the agricultural valuation driven as a user: adding a land user, a
// soil variety, a cost set and a sub-zone with its structure; every delete path with both
// answers; the user role.
#include "AgroPagesFixture.h"
#include "core/ResultInvalidation.h"
#include "core/shell/PageColumns.h"
#include "grid/TavDBGrid.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "platform/db/Statement.h"
#include "grid/GridTools.h"
#include "grid/UpdateDialog.h"
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

using namespace velm;

namespace {

// Each test below gets a fresh fixture from this empty subclass; the rows zarya, rassvet and rowA,
// the district constants and the helpers click, count, typeInto and pickFrom are all the
// fixture's.
class ReferencePagesTest : public AgroPagesFixture {};

// Adds a Zors row, deletes zarya with No and then Yes, and clears the whole table through
// tbDelBreakLinks with both answers.
TEST_F(ReferencePagesTest, ALandUserIsAddedForThePickedDistrictAndDeletedWithItsSoilRows) {
    showAction("aZors");
    frmZors->SetAddress(QLatin1String(kDistrict));
    // The district starts with two Zors rows, so the add below is expected to bring the stored
    // count to 3.
    EXPECT_EQ(dm->adqZors->recordCount(), 2);
    ASSERT_TRUE(click(frmZors->tbAddZor));
    // The row is already in the table when the click returns, before anything is typed into it: 2
    // stored rows plus 1 gives 3.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Zors WHERE KLADR = '%1'").arg(kDistrict)), 3);
    EXPECT_TRUE(frmZors->InEditMode());
    // Edit mode is ended before the locate, so the delete below works on a stored row and not on
    // one still being edited.
    frmZors->EndEditMode();

    ASSERT_TRUE(dm->adqZors->locate(QStringLiteral("ID"), zarya));
    // The queued reply answers the confirmation; with No the message is still shown, naming what
    // would go, and the count stays at 3.
    answers = {ID_NO};
    ASSERT_TRUE(click(frmZors->tbDeleteZor));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().contains(QStringLiteral("0 участков по 1 ВР и 1 почвенная разность"))) << shown.last().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Zors"), 3);

    ASSERT_TRUE(dm->adqZors->locate(QStringLiteral("ID"), zarya));
    answers = {ID_YES};
    // The flag is lowered before the confirmed delete, so the test knows the state it starts from.
    SoilCostsCalculated = false;
    ASSERT_TRUE(click(frmZors->tbDeleteZor));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Zors WHERE ID = %1").arg(zarya)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE ZorID = %1").arg(zarya)), 0);
    // The join counts log entries whose operation has ProgName 'tbDelete'; exactly one is
    // expected, so the delete is recorded once.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Logs JOIN Operations ON Logs.OperationID = Operations.ID "
                    "WHERE Operations.ProgName = 'tbDelete'"), 1) << "recorded in the history";

    // After zarya is gone, two rows remain (3 minus 1); No must keep both of them.
    answers = {ID_NO};
    ASSERT_TRUE(click(frmZors->tbDelBreakLinks));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Zors"), 2);
    answers = {ID_YES};
    ASSERT_TRUE(click(frmZors->tbDelBreakLinks));
    // Yes removes both remaining rows and, with them, every ZorPochvy row, and the message reports
    // the same 2 that were deleted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Zors"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZorPochvy"), 0);
    EXPECT_EQ(shown.last(), QStringLiteral("Удалено 2 записи."));
}

// A land user moves to another district through the ellipsis of its address cell and the
// address tree; the address is never typed.
TEST_F(ReferencePagesTest, ALandUsersAddressIsPickedFromTheAddressTree) {
    // Fills the tree that frmTreeKLADR shows, so that a second district exists to be picked.
    buildAddressTree();
    showAction("aZors");
    frmZors->SetAddress(QLatin1String(kDistrict));
    grid::TTavDBGrid* g = frmZors->Grid();
    ASSERT_NE(g, nullptr);
    int address = -1;
    // The address column is found by its component name and not by its index, so the test holds
    // whatever order the columns are in.
    for (int c = 0; c < g->GetColCount(); ++c)
        if (ColumnComponentName(g->Column(c)) == QStringLiteral("adqZorsKLADRAddress")) address = c;
    ASSERT_GE(address, 0);
    ASSERT_TRUE(dm->adqZors->locate(QStringLiteral("ID"), rassvet));
    // The edit button is found by object name, because the page's header exposes no member for it.
    ASSERT_TRUE(click(frmZors->findChild<QToolButton*>(QStringLiteral("tbEditZor"))));
    g->setFocus();
    // Puts the cursor on the address column of the current row, which the locate above made
    // rassvet.
    g->MoveColRow(address, g->Row(), true, true);
    g->ShowEditor();
    ASSERT_TRUE(g->EditorMode());
    // A keystroke carrying text reaches the editor first, as when the user starts in the cell;
    // Key_unknown keeps it from counting as a navigation key.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(g->Editor, &press);
    g->EditButtonClick();  // the ellipsis of the cell
    ASSERT_TRUE(frmTreeKLADR->isVisible());
    QTreeWidget* tree = frmTreeKLADR->TreeKLADR;
    QTreeWidgetItem* second = tree->findItems(QStringLiteral("Второй р-н"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(second, nullptr);
    // Clicks the item's centre in the viewport, the place a user would click, and picking it is
    // expected to close the tree window.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(second).center());
    EXPECT_FALSE(frmTreeKLADR->isVisible());
    frmZors->EndEditMode();
    // Only the edited row moves: rassvet gets the second district and zarya keeps the first.
    EXPECT_EQ(p.db().scalar(QStringLiteral("SELECT KLADR FROM Zors WHERE ID = ?1"), {rassvet}).toString(),
              QLatin1String(kSecondDistrict));
    EXPECT_EQ(p.db().scalar(QStringLiteral("SELECT KLADR FROM Zors WHERE ID = ?1"), {zarya}).toString(),
              QLatin1String(kDistrict));
}

// A new sub-zone brings its 13 VegetableCosts rows; it can be deleted while unused, and zone 1,
// which is in use, is refused.
TEST_F(ReferencePagesTest, ASubZoneComesWithItsPricesAndGoesOnlyWhenUnused) {
    showAction("aAgroZone");
    ASSERT_NE(frmAgroZone->DBCrops, nullptr) << "the structure grid";
    const int zones = count("SELECT COUNT(*) FROM AgroZones");
    ASSERT_TRUE(click(frmAgroZone->tbAddZone));
    // The number is taken as the count plus 1, which assumes the existing zones are numbered 1 to
    // N without gaps.
    const int added = zones + 1;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VegetableCosts WHERE AgroZoneNo = %1").arg(added)), 13);

    // The structure is typed into the lower grid's dataset, the same rows.
    ASSERT_TRUE(click(frmAgroZone->tbEditCrops));
    // Both grids read this one dataset, so values set on it here are the same row the structure
    // grid shows.
    db::DataSet& ds = *dm->adtAgroZones;
    ASSERT_TRUE(ds.locate(QStringLiteral("No"), added));
    ds.edit();
    // 40 plus 60 makes 100, so the post is accepted and VP1 reads back as 40.
    ds.field(QStringLiteral("VP1")).setValue(40);
    ds.field(QStringLiteral("VP2")).setValue(60);
    ds.post();
    EXPECT_EQ(count(QStringLiteral("SELECT VP1 FROM AgroZones WHERE No = %1").arg(added)), 40);
    // The second click leaves edit mode; it goes straight to the button, because a full structure
    // needs no check here.
    frmAgroZone->tbEditCrops->click();

    ASSERT_TRUE(ds.locate(QStringLiteral("No"), 1));
    answers = {ID_YES};
    shown.clear();
    // Yes is queued, yet zone 1 stays: the refusal comes whatever the answer, and its row count
    // stays at 1.
    ASSERT_TRUE(click(frmAgroZone->tbDelZone));
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("Нельзя удалить агроклиматическую подзону № 1")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM AgroZones WHERE No = 1"), 1);

    // No first, then Yes. The bool answer == ID_NO compares as 1 or 0, so No leaves 1 zone row and
    // 13 cost rows, and Yes leaves 0 and 0.
    for (int answer : {int(ID_NO), int(ID_YES)}) {
        ASSERT_TRUE(ds.locate(QStringLiteral("No"), added));
        answers = {answer};
        ASSERT_TRUE(click(frmAgroZone->tbDelZone));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AgroZones WHERE No = %1").arg(added)), answer == ID_NO);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VegetableCosts WHERE AgroZoneNo = %1").arg(added)),
                  answer == ID_NO ? 13 : 0);
    }
}

// Checks that figures typed in the upper grid are stored without the structure's check, that an
// incomplete structure is refused with its sum named, and where the panels sit.
TEST_F(ReferencePagesTest, SubZoneFiguresTypedAreKeptAndAnIncompleteStructureIsNamed) {
    showAction("aAgroZone");
    ASSERT_TRUE(click(frmAgroZone->tbAddZone));  // a new sub-zone: its structure is empty
    // The new zone is found as the highest number, which does not depend on how the earlier
    // numbers run.
    const int added = count("SELECT MAX(No) FROM AgroZones");
    db::DataSet& ds = *dm->adtAgroZones;
    frmAgroZone->EndEditMode();
    // Lets idle processing run, so the toolbar and panel state the checks below read has settled.
    window->ApplicationEventsIdle();

    // The upper grid's own buttons are above it, the structure's beside its heading.
    EXPECT_EQ(frmAgroZone->tbEditCrops->parentWidget(), frmAgroZone->Panel3);
    EXPECT_EQ(frmAgroZone->tbExportExcel2->parentWidget(), frmAgroZone->Panel3);
    EXPECT_EQ(frmAgroZone->DBCrops->parentWidget(), frmAgroZone->Panel3);
    // Panel3's top edge must lie below the last pixel row of DBAgroZones: top y plus height minus
    // 1.
    EXPECT_GT(frmAgroZone->Panel3->mapTo(frmAgroZone, QPoint()).y(),
              frmAgroZone->DBAgroZones->mapTo(frmAgroZone, QPoint()).y() + frmAgroZone->DBAgroZones->height() - 1);

    ASSERT_TRUE(ds.locate(QStringLiteral("No"), added));
    QToolButton* editZones = frmAgroZone->findChild<QToolButton*>(QStringLiteral("tbEditAgroZone"));
    ASSERT_TRUE(click(editZones));
    shown.clear();
    // Columns 1 and 2 are the potential and the humus columns in the caption list of the header
    // test.
    typeInto(frmAgroZone->DBAgroZones, 1, QStringLiteral("61.5"));  // the potential
    typeInto(frmAgroZone->DBAgroZones, 2, QStringLiteral("0.05"));  // humus from 1 t of manure
    editZones->click();
    EXPECT_FALSE(editZones->isChecked());
    // The new zone's structure is empty, a sum of 0, yet saving the upper grid shows nothing; the
    // 100 check applies only to the structure.
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_DOUBLE_EQ(p.db().scalar(QStringLiteral("SELECT AP FROM AgroZones WHERE No = %1").arg(added)).toDouble(), 61.5);
    EXPECT_DOUBLE_EQ(p.db().scalar(QStringLiteral("SELECT G1T FROM AgroZones WHERE No = %1").arg(added)).toDouble(), 0.05);

    // A structure that does not make 100 is refused with the grid and the sub-zone named; the
    // figures above stay as stored, and the shares stay typed until corrected.
    ASSERT_TRUE(ds.locate(QStringLiteral("No"), added));
    ASSERT_TRUE(click(frmAgroZone->tbEditCrops));
    // Only the first share, 40, is typed, so the sum is 40 and leaving edit must be refused.
    typeInto(frmAgroZone->DBCrops, 1, QStringLiteral("40"));
    frmAgroZone->tbEditCrops->click();
    // The refused structure keeps the toggle checked; the message names the table, the zone number
    // and the sum 40.
    EXPECT_TRUE(frmAgroZone->tbEditCrops->isChecked()) << "the refused structure stays in edit";
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), QStringLiteral("Севооборот не полный. Сумма процентов не равна 100.\n"
                                           "Таблица \"Базовая структура посевов\", агроподзона № %1: сумма 40.")
                                .arg(added));
    // Adding 60 makes 40 plus 60 equal 100, so the same click now leaves edit and stores both
    // shares.
    typeInto(frmAgroZone->DBCrops, 2, QStringLiteral("60"));
    frmAgroZone->tbEditCrops->click();
    EXPECT_FALSE(frmAgroZone->tbEditCrops->isChecked());
    EXPECT_EQ(count(QStringLiteral("SELECT VP1 + VP2 FROM AgroZones WHERE No = %1").arg(added)), 100);
    // The potential typed earlier is still 61.5: the refusal and the save that followed touched
    // only the structure.
    EXPECT_DOUBLE_EQ(p.db().scalar(QStringLiteral("SELECT AP FROM AgroZones WHERE No = %1").arg(added)).toDouble(), 61.5);
}

// A structure refused on leaving its row keeps the cell the user was in, whichever key left it,
// so that the next key or click goes to the share that was refused, not another crop's.
TEST_F(ReferencePagesTest, ARefusedStructureKeepsTheCell) {
    // For each way of leaving the row, a share of 40 is refused and the cursor must stay on the
    // same column, row and zone.
    showAction("aAgroZone");
    ASSERT_TRUE(click(frmAgroZone->tbAddZone));  // a new sub-zone: its structure is empty
    const int added = count("SELECT MAX(No) FROM AgroZones");
    frmAgroZone->EndEditMode();
    grid::TTavDBGrid* g = frmAgroZone->DBCrops;
    // Column 14 is the last share (15 columns, 0 to 14) and column 1 the first; Tab, Shift+Tab and
    // Down each leave the row in their own way.
    struct Case { const char* what; int column; Qt::Key key; } cases[] = {
        {"Tab past the last share", 14, Qt::Key_Tab},
        {"Shift+Tab before the first share", 1, Qt::Key_Backtab},
        {"Down", 5, Qt::Key_Down},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(dm->adtAgroZones->locate(QStringLiteral("No"), added));
        ASSERT_TRUE(click(frmAgroZone->tbEditCrops));
        g->setFocus();
        g->MoveColRow(c.column, g->Row(), true, true);
        g->ShowEditor();
        ASSERT_TRUE(g->EditorMode());
        // Selecting the text first makes the typed 40 replace the cell's value instead of adding
        // to it.
        g->Editor->selectAll();
        QTest::keyClicks(g->Editor, QStringLiteral("40"));
        const int row = g->Row();
        shown.clear();
        // Qt reports Shift+Tab as Key_Backtab together with the Shift modifier, so the modifier is
        // sent only for that key.
        QTest::keyClick(g->Editor, c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.last().startsWith(QStringLiteral("Севооборот не полный"))) << shown.last().toStdString();
        EXPECT_EQ(g->Col(), c.column);
        EXPECT_EQ(g->Row(), row);
        EXPECT_EQ(dm->adtAgroZones->field(QStringLiteral("No")).asInteger(), added);
        // Cancelling drops the refused 40, so the toggle can be switched off and the next case
        // starts from an empty structure again.
        dm->adtAgroZones->cancel();
        frmAgroZone->tbEditCrops->click();
        EXPECT_FALSE(frmAgroZone->tbEditCrops->isChecked());
    }
}

// The sub-zone grids: the upper one the figures and the yield ratios under "Коэффициенты
// отношения урожайности к зерновым", the lower one the crop shares under "Структура
// севооборота"; the columns before a group carry their captions over both header rows.
TEST_F(ReferencePagesTest, SubZoneGridsNameTheirColumnsAndColumnGroups) {
    // Checks each column's caption, width and format in both sub-zone grids, and the header cell
    // spans over the columns and groups.
    showAction("aAgroZone");
    struct Column {
        const char* caption;
        int width;
        const char* format;
    };
    struct GridCase {
        grid::TTavDBGrid* grid;
        // These leading columns have captions spanning both header rows; the column right after
        // them holds the group caption in the first row.
        int spanned;  // columns captioned over both rows
        const char* group;
        std::vector<Column> columns;
    };
    // A display format with three sections, for positive, negative and zero values, shared by
    // every ratio and share column.
    const char* share = "0.##;-0.##;#";
    const std::vector<GridCase> grids = {
        {frmAgroZone->DBAgroZones, 5, "Коэффициенты отношения урожайности к зерновым",
         {{"№||агро-||подзоны", 8, ""},
          {"Агро-||клима-||тический||потенциал", 10, "0.#;-0.#;#"},
          {"Гумус из||1 тонны||навоза", 10, share},
          {"Минера-||лизация||гумуса", 10, share},
          {"Цена||1 тонны||навоза", 10, share},
          {"Картофель", 14, share},
          {"Многолетние||травы", 14, share},
          {"Однолетние||травы", 14, share},
          {"Кукуруза||на силос", 14, share},
          {"Кукуруза||на зерно", 14, share},
          {"Лен-долгунец", 14, share},
          {"Сахарная||свекла", 14, share},
          {"Подсолнечник", 14, share},
          {"Соя", 14, share}}},
        {frmAgroZone->DBCrops, 1, "Структура севооборота",
         {{"№||агро-||подзоны", 8, ""},
          {"Пшеница||озимая", 14, share},
          {"Ячмень", 14, share},
          {"Пшеница||яровая", 14, share},
          {"Рожь", 14, share},
          {"Картофель", 14, share},
          {"Многолетние||травы", 14, share},
          {"Однолетние||травы", 14, share},
          {"Кукуруза||на силос", 14, share},
          {"Кукуруза||на зерно", 14, share},
          {"Лен-долгунец", 14, share},
          {"Сахарная||свекла", 14, share},
          {"Подсолнечник", 14, share},
          {"Соя", 14, share},
          {"Чистый пар", 14, share}}},
    };
    for (const GridCase& gc : grids) {
        grid::TTavDBGrid* g = gc.grid;
        ASSERT_NE(g, nullptr);
        SCOPED_TRACE(g->objectName().toStdString());
        // The column count must match the list exactly: 14 in the upper grid and 15 in the lower.
        ASSERT_EQ(g->GetColCount(), int(gc.columns.size()));
        for (int c = 0; c < g->GetColCount(); ++c) {
            SCOPED_TRACE(c);
            const Column& want = gc.columns[size_t(c)];
            // In the table "||" marks a line break; the grid keeps its captions with CRLF.
            const QString caption = QString::fromUtf8(want.caption).replace(QStringLiteral("||"), QStringLiteral("\r\n"));
            EXPECT_EQ(g->Column(c)->Field.GetCaption(), caption);
            // Widths are multiples of the grid's ZeroWidth unit; a share column of 14 must measure
            // 14 times that unit.
            EXPECT_EQ(g->ColWidth(c), g->ZeroWidth() * want.width);
            EXPECT_EQ(g->Column(c)->Field.GetDisplayFormat(), QLatin1String(want.format));
            if (c < gc.spanned) {
                // A span of (0, 1) means no extra columns and one extra row, so the caption covers
                // both header rows.
                EXPECT_EQ(g->Header.GetCellSpan(c, 1), QPoint(0, 1)) << "the caption over both rows";
            }
        }
        ASSERT_NE(g->GetHeaderCell(gc.spanned, 0), nullptr);
        EXPECT_EQ(g->GetHeaderCell(gc.spanned, 0)->Caption, QString::fromUtf8(gc.group));
        // The group spans count minus 1 minus spanned extra columns: upper 14 - 1 - 5 = 8,
        // covering columns 5 to 13; lower 15 - 1 - 1 = 13, covering 1 to 14.
        EXPECT_EQ(g->Header.GetCellSpan(gc.spanned, 0), QPoint(g->GetColCount() - 1 - gc.spanned, 0))
            << "the group's caption over all its columns";
    }
}

// Each sub-zone grid goes to its own workbook under its fixed name, whatever the page title,
// with the panes frozen below the header and right of the number, on one printed page.
TEST_F(ReferencePagesTest, EachSubZoneGridExportsUnderItsOwnName) {
    // Each export button must send exactly one request, with its own title and grid and the sheet
    // settings checked below.
    std::vector<ExcelExportRequest> requests;
    // The hook records each request and returns true, so no workbook is written; the hook it
    // replaces is put back at the end.
    const ExportGridToExcelHook previous = SetExportGridToExcelHook([&](const ExcelExportRequest& r) {
        requests.push_back(r);
        return true;
    });
    showAction("aAgroZone");
    // Idle processing runs before the clicks, so the export buttons have their settled state.
    WndMain->ApplicationEventsIdle();
    struct Case {
        QToolButton* button;
        grid::TTavDBGrid* grid;
        const char* title;
    };
    const Case cases[] = {{frmAgroZone->tbExportExcel, frmAgroZone->DBAgroZones, "Агроклиматические подзоны"},
                          {frmAgroZone->tbExportExcel2, frmAgroZone->DBCrops, "Опорные севообороты"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        requests.clear();
        ASSERT_TRUE(click(c.button));
        ASSERT_EQ(requests.size(), 1u);
        const ExcelExportRequest& r = requests.front();
        EXPECT_EQ(r.title, QString::fromUtf8(c.title));
        EXPECT_EQ(r.grid, c.grid);
        // An empty folder is what the test expects when the file is left for the user to choose.
        EXPECT_TRUE(r.folder.isEmpty()) << "the user chooses the file";
        EXPECT_EQ(r.sheet.freezeRow, 3);
        EXPECT_EQ(r.sheet.freezeColumn, 2);
        EXPECT_TRUE(r.sheet.landscape);
        EXPECT_EQ(r.sheet.fitPagesWide, 1);
        EXPECT_EQ(r.sheet.fitPagesTall, 1);
        EXPECT_TRUE(r.sheet.repeatRows.isEmpty() && r.sheet.repeatColumns.isEmpty());
    }
    SetExportGridToExcelHook(previous);
}

// A new sub-zone is numbered after the highest one and waits in the upper grid for its figures.
TEST_F(ReferencePagesTest, ANewSubZoneWaitsForItsFigures) {
    // The highest zone is renumbered to 5, so the count plus 1 (with 2 zones, 3) and the highest
    // plus 1 (6) are told apart.
    p.db().exec(QStringLiteral("UPDATE AgroZones SET No = 5 WHERE No = (SELECT MAX(No) FROM AgroZones)"));
    showAction("aAgroZone");
    ASSERT_TRUE(click(frmAgroZone->tbAddZone));
    QToolButton* editZones = frmAgroZone->findChild<QToolButton*>(QStringLiteral("tbEditAgroZone"));
    ASSERT_NE(editZones, nullptr);
    // Adding opens the upper grid's own edit toggle, so the new zone is ready for its figures.
    EXPECT_TRUE(editZones->isChecked());
    EXPECT_TRUE(frmAgroZone->InEditMode());
    EXPECT_EQ(dm->adtAgroZones->field(QStringLiteral("No")).value().toInt(), 6) << "the highest number plus 1";
    typeInto(frmAgroZone->DBAgroZones, 1, QStringLiteral("55"));
    editZones->click();
    // The 55 typed into column 1, the potential, is stored in AP once the toggle is switched off.
    EXPECT_DOUBLE_EQ(p.db().scalar(QStringLiteral("SELECT AP FROM AgroZones WHERE No = 6")).toDouble(), 55);
}

// The cost sets: each crop's two cost columns stand side by side under the crop's name, which
// the first header row holds merged over both.
TEST_F(ReferencePagesTest, CostSetsNameEachCropOverItsTwoCostColumns) {
    // Each crop from 1 to 16 must have its ZV and ZU columns adjacent, with its name merged over
    // both in the first header row.
    showAction("aZatraty");
    grid::TTavDBGrid* g = frmZatraty->Grid();
    ASSERT_NE(g, nullptr);
    const auto columnOf = [&](const QString& field) {
        for (int c = 0; c < g->GetColCount(); ++c)
            if (ColumnComponentName(g->Column(c)) == QStringLiteral("adtZatraty") + field) return c;
        return -1;
    };
    // Crop names are read from Vegetables, so each header caption is compared with the stored
    // name.
    db::Statement crops = p.db().prepare(QStringLiteral("SELECT ID, Name FROM Vegetables WHERE ID BETWEEN 1 AND 16 ORDER BY ID"));
    int named = 0;
    while (crops.step()) {
        const QString k = QString::number(crops.int64(0));
        SCOPED_TRACE(k.toStdString());
        const int fixed = columnOf(QStringLiteral("ZV") + k);
        ASSERT_GE(fixed, 0);
        // The ZU column must be exactly one to the right of ZV.
        EXPECT_EQ(columnOf(QStringLiteral("ZU") + k), fixed + 1) << "the crop's costs stand side by side";
        ASSERT_NE(g->GetHeaderCell(fixed, 0), nullptr);
        EXPECT_EQ(g->GetHeaderCell(fixed, 0)->Caption, crops.text(1));
        // A span of (1, 0) is one extra column and no extra row: the name covers ZV and ZU.
        EXPECT_EQ(g->Header.GetCellSpan(fixed, 0), QPoint(1, 0)) << "the name spans both columns";
        ++named;
    }
    // Requires all 16 crops, since the loop alone would pass if the query returned fewer rows.
    EXPECT_EQ(named, 16);
}

// A regional soil variety shows every column, and a soil type or additional sign picked by its
// name writes its code.
TEST_F(ReferencePagesTest, SoilVarietySignsArePickedByNameAndStoreTheirCodes) {
    // Lookup rows with known codes are inserted, so the stored IDs, 31 and 98, can be checked
    // after picking by name.
    p.db().exec(QStringLiteral("INSERT INTO Pochvy (ID, Name) VALUES (31, 'Чернозем типичный')"));
    p.db().exec(QStringLiteral("INSERT INTO PriznakiDop (ID, Priznak) VALUES (98, 'осушенные'), (7, 'смытые')"));
    showAction("aRegPochvy");
    grid::TTavDBGrid* g = frmRegPochvy->Grid();
    ASSERT_NE(g, nullptr);
    // The variety grid must show all 26 of its columns.
    EXPECT_EQ(g->GetColCount(), 26);
    const auto columnOf = [&](const QString& field) {
        for (int c = 0; c < g->GetColCount(); ++c)
            if (ColumnComponentName(g->Column(c)).endsWith(QStringLiteral("RegPochvy") + field)) return c;
        return -1;
    };
    // Each of the six signs needs a code column and a name column that carries a pick list.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_GE(columnOf(QStringLiteral("PriznID%1").arg(i)), 0) << i;
        const int name = columnOf(QStringLiteral("Prizn%1Name").arg(i));
        ASSERT_GE(name, 0) << i;
        EXPECT_NE(g->Column(name)->PickList, nullptr) << i;
    }
    ASSERT_TRUE(frmRegPochvy->PageDataSet()->locate(QStringLiteral("ID"), rowA.regPochvaId));
    ASSERT_TRUE(click(frmRegPochvy->tbEdit));
    // Picking the names must store their codes: PochvaID 31 and PriznID2 98 on rowA's variety.
    pickFrom(g, columnOf(QStringLiteral("PochvaName")), QStringLiteral("Чернозем типичный"));
    pickFrom(g, columnOf(QStringLiteral("Prizn2Name")), QStringLiteral("осушенные"));
    frmRegPochvy->EndEditMode();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RegPochvy WHERE ID = %1 AND PochvaID = 31 AND PriznID2 = 98")
                        .arg(rowA.regPochvaId)),
              1);
}

// The clay content and the humus horizon are typed within the ranges the method's coefficients
// are given for; a value outside is refused whole, with the range named, and nothing is stored.
TEST_F(ReferencePagesTest, SoilFiguresOutsideTheMethodsRangesAreRefused) {
    // Typing out-of-range clay or humus values must be refused with the range named and the value
    // kept; values on the limits must be stored, and group modification is refused too.
    showAction("aRegPochvy");
    grid::TTavDBGrid* g = frmRegPochvy->Grid();
    ASSERT_NE(g, nullptr);
    const auto columnOf = [&](const QString& field) {
        for (int c = 0; c < g->GetColCount(); ++c)
            if (ColumnComponentName(g->Column(c)) == QStringLiteral("adsRegPochvy") + field) return c;
        return -1;
    };
    struct Case {
        const char* field;
        const char* typed;
        // An empty refusal marks a case that must be stored; the test checks its first character.
        const char* refusal;  // empty: stored
    };
    // 90 and 0 fall outside 1 to 80, and 161 outside 1 to 160; 80 and 160 are accepted, so both
    // limits belong to the range.
    const Case cases[] = {
        {"PercentGl", "90", "\"90\": значение поля \"Содержание глины (%)\" выходит за рамки расчетного диапазона (от 1 до 80)"},
        {"PercentGl", "0", "\"0\": значение поля \"Содержание глины (%)\" выходит за рамки расчетного диапазона (от 1 до 80)"},
        {"HeightG", "161", "\"161\": значение поля \"Мощность гумусового горизонта (см)\" выходит за рамки расчетного "
                           "диапазона (от 1 до 160)"},
        {"PercentGl", "80", ""},
        {"HeightG", "160", ""},
    };
    // Known values of 20 and 30 are set first and the dataset requeried, so a refused case can be
    // told by the old value still being stored.
    p.db().exec(QStringLiteral("UPDATE RegPochvy SET PercentGl = 20, HeightG = 30 WHERE ID = %1").arg(rowA.regPochvaId));
    frmRegPochvy->PageDataSet()->requery();
    for (const Case& c : cases) {
        ASSERT_TRUE(frmRegPochvy->PageDataSet()->locate(QStringLiteral("ID"), rowA.regPochvaId));
        ASSERT_TRUE(click(frmRegPochvy->tbEdit));
        shown.clear();
        // Two Yes replies are queued, so any question on the way is answered Yes and cannot by
        // itself keep the value out.
        answers = {ID_YES, ID_YES};
        typeInto(g, columnOf(QLatin1String(c.field)), QLatin1String(c.typed));
        frmRegPochvy->EndEditMode();
        const int stored = count(QStringLiteral("SELECT %1 FROM RegPochvy WHERE ID = %2").arg(QLatin1String(c.field)).arg(rowA.regPochvaId));
        if (*c.refusal) {
            ASSERT_FALSE(shown.isEmpty()) << c.typed;
            EXPECT_EQ(shown.first(), QString::fromUtf8(c.refusal));
            // A refused value leaves the old one stored: 20 for clay, 30 for the humus horizon.
            EXPECT_EQ(stored, QLatin1String(c.field) == QLatin1String("PercentGl") ? 20 : 30) << c.typed;
        } else {
            EXPECT_EQ(stored, QString::fromLatin1(c.typed).toInt());
        }
    }
    // Group modification is refused the same way, before any variety changes.
    grid::CreateGridTools(window.get());
    bool offered = false;
    // The zero timer runs on the next pass of the event loop, after the click below has opened the
    // dialog, and then drives it.
    QTimer::singleShot(0, [&] {
        grid::TfrmUpdate* dialog = grid::frmUpdate;
        const int item = dialog->cbFields->findText(QStringLiteral("Содержание глины (%)"));
        offered = item >= 0;
        if (offered) {
            dialog->cbFields->setCurrentIndex(item);
            // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it
            // is emitted by hand as a user's pick would.
            emit dialog->cbFields->activated(item);
            dialog->cbValue->setEditText(QStringLiteral("90"));
            QTest::mouseClick(dialog->bbOk, Qt::LeftButton);
        }
        // Closes the dialog if it is still open, so the click returns either way.
        if (dialog->isVisible()) dialog->BitBtn2Click();
    });
    shown.clear();
    ASSERT_TRUE(click(frmRegPochvy->tbModify));
    EXPECT_TRUE(offered);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().contains(QStringLiteral("выходит за рамки расчетного диапазона (от 1 до 80)"))) << shown.last().toStdString();
    // No variety may end up with 90, even though the dialog was offered the field.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RegPochvy WHERE PercentGl = 90")), 0);
}

// A new soil variety entered through the window: "+", its code typed, its soil type and two
// additional signs picked by name; what is stored are the codes of what was picked.
TEST_F(ReferencePagesTest, ANewSoilVarietyIsEnteredWithItsSigns) {
    // The same lookup rows as the picking test, so the codes stored for the picked names are
    // known.
    p.db().exec(QStringLiteral("INSERT INTO Pochvy (ID, Name) VALUES (31, 'Чернозем типичный')"));
    p.db().exec(QStringLiteral("INSERT INTO PriznakiDop (ID, Priznak) VALUES (98, 'осушенные'), (7, 'смытые')"));
    showAction("aRegPochvy");
    grid::TTavDBGrid* g = frmRegPochvy->Grid();
    ASSERT_NE(g, nullptr);
    const auto columnOf = [&](const QString& field) {
        for (int c = 0; c < g->GetColCount(); ++c)
            if (ColumnComponentName(g->Column(c)).endsWith(QStringLiteral("RegPochvy") + field)) return c;
        return -1;
    };
    const int before = count("SELECT COUNT(*) FROM RegPochvy");
    ASSERT_TRUE(click(frmRegPochvy->tbAdd));
    ASSERT_EQ(count("SELECT COUNT(*) FROM RegPochvy"), before + 1);
    // The add may already leave the page in edit; the toggle is clicked only if it did not.
    if (!frmRegPochvy->tbEdit->isChecked()) ASSERT_TRUE(click(frmRegPochvy->tbEdit));
    typeInto(g, columnOf(QStringLiteral("Code")), QStringLiteral("Ч-9"));
    pickFrom(g, columnOf(QStringLiteral("PochvaName")), QStringLiteral("Чернозем типичный"));
    pickFrom(g, columnOf(QStringLiteral("Prizn1Name")), QStringLiteral("смытые"));
    pickFrom(g, columnOf(QStringLiteral("Prizn3Name")), QStringLiteral("осушенные"));
    ASSERT_TRUE(click(frmRegPochvy->tbEdit));  // leaves edit mode as the user does
    // The page reloads its rows after storing; processing events lets that reload finish before
    // the checks.
    QCoreApplication::processEvents();         // the page reloads its rows once the edit is stored
    EXPECT_FALSE(frmRegPochvy->tbEdit->isChecked());
    // Saves a screenshot only when the environment variable names a folder.
    if (const QString shots = qEnvironmentVariable("VELM_AGRO_SHOTS"); !shots.isEmpty()) {
        window->resize(1280, 800);
        window->grab().save(shots + QStringLiteral("/soil-variety-entered.png"));
    }
    // IS NOT also matches NULL, so the check asks only that sign 2 did not get 98 as well as sign
    // 3.
    EXPECT_EQ(count("SELECT COUNT(*) FROM RegPochvy WHERE Code = 'Ч-9' AND PochvaID = 31 AND PriznID1 = 7 "
                    "AND PriznID3 = 98 AND PriznID2 IS NOT 98"),
              1);
    // The page shows the variety as stored, the cursor still on it though it now sorts last.
    EXPECT_EQ(frmRegPochvy->PageDataSet()->field(QStringLiteral("Code")).value().toString(), QStringLiteral("Ч-9"));
    EXPECT_EQ(g->Column(columnOf(QStringLiteral("Prizn1Name")))->Field.GetDisplayText(), QStringLiteral("смытые"));
    EXPECT_EQ(g->Column(columnOf(QStringLiteral("Prizn3Name")))->Field.GetDisplayText(), QStringLiteral("осушенные"));
}

// A row in use must survive its delete with the expected messages and icon, and a row just added
// goes only on Yes.
TEST_F(ReferencePagesTest, SoilVarietiesAndCostSetsInUseStay) {
    struct Case {
        const char* action;
        TAgroListPage* page;
        std::function<QToolButton*()> add;
        std::function<QToolButton*()> del;
        db::DataSet* ds;
        qint64 usedId;
        const char* table;
        // The exact sequence of messages shown; RegPochvy asks first and then refuses, Zatraty
        // refuses without asking.
        QStringList boxes;  // shown on deleting the row in use, the last one with this icon
        int icon;
    };
    const std::vector<Case> cases = {
        {"aRegPochvy", frmRegPochvy, [] { return frmRegPochvy->tbAdd; }, [] { return frmRegPochvy->tbDelete; },
         dm->adsRegPochvy, rowA.regPochvaId, "RegPochvy",
         {QStringLiteral("Вы действительно хотите удалить выделенную запись?"),
          QStringLiteral("Нельзя удалить почвенную разновидность: на неё ссылаются почвенные разности землепользований (1 запись)!!!")},
         MB_ERROR},
        // The cost set is checked before anything is asked.
        {"aZatraty", frmZatraty, [] { return frmZatraty->tbAdd; }, [] { return frmZatraty->tbDelete; },
         dm->adtZatraty, rowA.zatratyId, "Zatraty",
         {QStringLiteral("Затраты, которые Вы хотите удалить, используются в таблице \"Почвенные разности по "
                         "землепользованиям\". Замените их на другие затраты и повторите попытку удаления.")},
         MB_INFO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        showAction(c.action);
        const QString total = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(c.table));
        const int before = count(total);
        ASSERT_TRUE(click(c.add()));
        EXPECT_EQ(count(total), before + 1);
        // The new row's ID is read while it is still current, before anything moves the cursor.
        const qint64 added = c.ds->field(QStringLiteral("ID")).value().toLongLong();
        c.page->EndEditMode();

        ASSERT_TRUE(c.ds->locate(QStringLiteral("ID"), c.usedId));
        answers = {ID_YES};
        shown.clear();
        kinds.clear();
        ASSERT_TRUE(click(c.del()));
        EXPECT_EQ(shown, c.boxes);
        ASSERT_FALSE(kinds.empty());
        EXPECT_EQ(kinds.last(), c.icon);
        // After the refusal the count stays at the count before plus 1: the used row is there as
        // well as the added one.
        EXPECT_EQ(count(total), before + 1);

        // The unused added row: No leaves the count one above the start, Yes brings it back.
        for (int answer : {int(ID_NO), int(ID_YES)}) {
            ASSERT_TRUE(c.ds->locate(QStringLiteral("ID"), added));
            answers = {answer};
            ASSERT_TRUE(click(c.del()));
            EXPECT_EQ(count(total), answer == ID_NO ? before + 1 : before);
        }
    }
}

// On both soil pages a row just added with "+" waits in edit for the user to complete it;
// Escape drops it again at once, without a question, and leaves the other rows alone.
TEST_F(ReferencePagesTest, EscapeAfterAddingASoilRowRemovesTheUntouchedRow) {
    // On both soil pages, Escape right after "+" must delete the new row with no message and leave
    // the dataset out of edit.
    struct Case {
        const char* action;
        std::function<TAgroListPage*()> page;
        std::function<QToolButton*()> add;
        const char* table;
    };
    const std::vector<Case> cases = {
        {"aZorPochvy",
         [this] {
             // ZorPochvy needs a district and a land user chosen before "+" can add a row.
             frmZorPochvy->OnAddressChange(QLatin1String(kDistrict));
             frmZorPochvy->ChooseLandUser(QStringLiteral("СПК Заря"));
             return frmZorPochvy;
         },
         [] { return frmZorPochvy->tbAdd; }, "ZorPochvy"},
        {"aRegPochvy", [] { return frmRegPochvy; }, [] { return frmRegPochvy->tbAdd; }, "RegPochvy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        showAction(c.action);
        TAgroListPage* page = c.page();
        WndMain->ApplicationEventsIdle();
        const QString total = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(c.table));
        const int before = count(total);
        const int listed = page->PageDataSet()->recordCount();
        ASSERT_TRUE(click(c.add()));
        ASSERT_EQ(count(total), before + 1);
        EXPECT_TRUE(page->PageDataSet()->isEditing()) << "the new row waits for the user";
        shown.clear();
        grid::TTavDBGrid* g = page->Grid();
        // Escape goes to the cell editor if one is open, otherwise to the grid itself.
        QTest::keyClick(g->EditorMode() ? static_cast<QWidget*>(g->Editor) : g, Qt::Key_Escape);
        // Delivers posted events, so the drop is done before the counts are read.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(count(total), before) << "Escape dropped the new row";
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(page->PageDataSet()->recordCount(), listed);
        EXPECT_FALSE(page->PageDataSet()->isEditing());
        page->EndEditMode();
    }
    // rowA's own soil row is still there, one row, after both drops.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZorPochvy WHERE RegPochvaID = " + QString::number(rowA.regPochvaId)), 1);
}

// A land user or a soil variety just added waits in edit on the field the user fills first.
TEST_F(ReferencePagesTest, ANewRowStartsAtItsFirstField) {
    // After "+" the cursor must be on the first field to fill: Name for a land user, Code for a
    // variety.
    struct Case {
        const char* action;
        std::function<TAgroListPage*()> page;
        const char* button;
        const char* field;
    };
    const std::vector<Case> cases = {
        {"aZors",
         [this] {
             frmZors->SetAddress(QLatin1String(kDistrict));
             return frmZors;
         },
         "tbAddZor", "Name"},
        {"aRegPochvy", [] { return frmRegPochvy; }, "tbAdd", "Code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        showAction(c.action);
        TAgroListPage* page = c.page();
        WndMain->ApplicationEventsIdle();
        grid::TTavDBGrid* g = page->Grid();
        // Starting on the last column shows that the add moves the cursor and does not just stay
        // where it was.
        g->SetCol(g->GetColCount() - 1);  // the user was reading the last column
        ASSERT_TRUE(click(page->findChild<QToolButton*>(QLatin1String(c.button))));
        EXPECT_TRUE(page->InEditMode());
        // The field under the current column is read, so the check is on the field name and not on
        // a column index.
        const grid::GridField* field = g->Column(g->Col())->Field.Field;
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->fieldName(), QLatin1String(c.field));
        page->EndEditMode();
    }
}

// Clears IsAdmin before the page opens; then the handlers are called directly, past the disabled
// button, and nothing may change.
TEST_F(ReferencePagesTest, TheUserRoleChangesNothing) {
    IsAdmin = false;
    showAction("aZors");
    frmZors->SetAddress(QLatin1String(kDistrict));
    EXPECT_FALSE(frmZors->tbAddZor->isEnabled());
    shown.clear();
    // These handlers are called directly, as the disabled button cannot be clicked.
    frmZors->tbAddZorClick();
    frmZors->tbDeleteZorClick();
    showAction("aAgroZone");
    frmAgroZone->tbAddZoneClick();
    // Both tables keep their 2 rows: the add, the delete and the zone add all change nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Zors"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AgroZones"), 2);
    // Confirmation texts are tolerated here; any other message must be the administrator refusal.
    for (const QString& s : shown)
        if (!s.startsWith(QStringLiteral("Вы действительно")) && !s.startsWith(QStringLiteral("При удалении"))) {
            EXPECT_EQ(s, QStringLiteral("Действие доступно только администратору!!!"));
        }
    EXPECT_FALSE(shown.isEmpty());
}

// The user is told at once that the action is the administrator's, before any question of what
// it would delete.
TEST_F(ReferencePagesTest, TheUserIsRefusedBeforeAnyQuestion) {
    // IsAdmin is cleared only after the page is shown, so the handlers must refuse by themselves
    // and not through a disabled button.
    showAction("aZors");
    frmZors->SetAddress(QLatin1String(kDistrict));
    IsAdmin = false;
    const std::vector<std::function<void()>> handlers = {[] { frmZors->tbDeleteZorClick(); },
                                                         [] { frmZors->tbDelBreakLinksClick(); },
                                                         [] { frmZors->DropAddressTree(); }};
    for (size_t i = 0; i < handlers.size(); ++i) {
        SCOPED_TRACE(i);
        shown.clear();
        // Yes replies are queued, so a question asked before the refusal would show and go on; the
        // list must hold only the single refusal.
        answers = {ID_YES, ID_YES};
        handlers[i]();
        EXPECT_EQ(shown, QStringList{QStringLiteral("Действие доступно только администратору!!!")});
    }
    // The two rows of the district are still there after all three handlers.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Zors"), 2);
}

}  // namespace
