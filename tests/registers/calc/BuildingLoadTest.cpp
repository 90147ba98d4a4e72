/*
 * Tests the loading of building data into plots: building numbers are normalised to one form, a
 * plot's list of buildings is combined into names, purposes and a summed area, and
 * `LoadBuildingData` writes the result into `Parcels` and returns a count of changed plots,
 * protocol lines and an error text. Files are read by `ReadBuildingFile`, which refuses a file
 * that is no database and keeps the first record of a number given twice. Areas are held to their
 * ranges per building and per sum, and a database error keeps the plots written before it.
 */
#include "RegisterProject.h"
#include "VelmTestPaths.h"
#include "registers/calc/BuildingLoad.h"
#include <QFile>
#include "BadValues.h"
#include "platform/ValueRanges.h"
#include <gtest/gtest.h>

using namespace velm::registers;

namespace {
const QString kFixture = QStringLiteral(VELM_FIXTURES_DIR "/jet/buildings.oks");
}

// Each part is trimmed and padded with zeros, so "34:1:123:5" becomes "34:01:0000123:0005" (widths
// 2, 2, 7, 4). An item with three parts, or with no digits at all, gives an empty key.
TEST(BuildingLoad, NormalNumbers) {
    struct Case { QString item, key; } cases[] = {
        {"34:1:123:5", "34:01:0000123:0005"},
        {"34:01:0000123:0006", "34:01:0000123:0006"},
        {" 34: 1:123:5 ", "34:01:0000123:0005"},
        {"34:01:12", ""},
        {"дом", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(NormalBuildingNumber(c.item), c.key) << c.item.toStdString();
}

// The plot's list is split at ';' with spaces allowed. A number missing from the file still takes
// its slot, so an unknown first item gives "; Гараж". The areas are summed: 120.5 + 24 = 144.5.
TEST(BuildingLoad, CombinesTheBuildingsOfAPlot) {
    const QHash<QString, Building> file = {
        {"34:01:0000123:0005", {"Жилой дом", "Жилое", 120.5}},
        {"34:01:0000123:0006", {"Гараж", "Нежилое", 24}},
        {"34:01:0000123:0007", {"Сарай", "", 0}},
    };
    // The protocol line starts with the last item of the list as written, even one that cannot be
    // normalised ("34:01:12"). It then names only the fields that got something: a building with
    // no purpose and zero area adds just "+ названия".
    struct Case { QString list, names, purposes; double area; QString line; } cases[] = {
        {"34:1:123:5;34:01:0000123:0006", "Жилой дом; Гараж", "Жилое; Нежилое", 144.5,
         "34:01:0000123:0006: + названия + назначения + площадь"},
        {"34:01:0000999:0001; 34:01:0000123:0006", "; Гараж", "; Нежилое", 24, "34:01:0000123:0006: + названия + назначения + площадь"},
        {"34:01:0000123:0005;34:01:12", "Жилой дом; ", "Жилое; ", 120.5, "34:01:12: + названия + назначения + площадь"},
        {"34:01:0000999:0001", "", "", 0, ""},
        {"34:01:0000123:0007", "Сарай", "", 0, "34:01:0000123:0007: + названия"},
    };
    // When no item is found in the file, `changesPlot()` is false and no line is expected.
    for (const Case& c : cases) {
        const PlotBuildings b = CombineBuildings(c.list, file);
        EXPECT_EQ(b.names, c.names) << c.list.toStdString();
        EXPECT_EQ(b.purposes, c.purposes) << c.list.toStdString();
        EXPECT_DOUBLE_EQ(b.area, c.area) << c.list.toStdString();
        if (b.changesPlot()) EXPECT_EQ(b.protocolLine(), c.line);
        else EXPECT_TRUE(c.line.isEmpty());
    }
}

// The fixture holds 8 records. The four plots cover each outcome: found buildings, an unknown
// building, a building without an area, and no list at all.
TEST(BuildingLoad, LoadsTheFixtureFile) {
    const auto file = ReadBuildingFile(kFixture);
    EXPECT_EQ(file.size(), 8);
    EXPECT_EQ(file.value("34:01:0000123:0007").name, "Сарай «Старый»");

    RegisterProject p;
    const qint64 two = p.addPlot({"34:01:0000123:0001", 2});
    const qint64 missing = p.addPlot({"34:01:0000123:0002", 2});
    const qint64 noArea = p.addPlot({"34:04:0000777:0001", 2});
    const qint64 none = p.addPlot({"34:04:0000777:0002", 2});
    p.db.exec("UPDATE Parcels SET InnerCadastralNos = '34:1:123:5;34:01:0000123:0006' WHERE ID = ?1", {two});
    p.db.exec("UPDATE Parcels SET InnerCadastralNos = '34:09:0000001:0001', InnerNames = 'старое', InnerArea = 7 "
              "WHERE ID = ?1", {missing});
    p.db.exec("UPDATE Parcels SET InnerCadastralNos = '34:04:0000777:0012' WHERE ID = ?1", {noArea});
    // Two plots change, `two` and `noArea`. The plot whose only building is unknown keeps its old
    // name and area, and the plot with no list stays null.
    const auto r = LoadBuildingData(p.db, file);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.plotsChanged, 2);
    EXPECT_EQ(r.protocol.size(), 2);
    EXPECT_EQ(p.plotValue(two, "InnerNames").toString(), "Жилой дом; Гараж");
    EXPECT_DOUBLE_EQ(p.plotValue(two, "InnerArea").toDouble(), 144.5);
    EXPECT_EQ(p.plotValue(missing, "InnerNames").toString(), "старое");
    EXPECT_DOUBLE_EQ(p.plotValue(missing, "InnerArea").toDouble(), 7);
    EXPECT_EQ(p.plotValue(noArea, "InnerNames").toString(), "Ёмкость для воды");
    EXPECT_TRUE(p.plotValue(noArea, "InnerArea").isNull());
    EXPECT_TRUE(p.plotValue(none, "InnerNames").isNull());
}

// Text long enough to be read as a file header but with no database in it must throw, not load as
// an empty file.
TEST(BuildingLoad, FileThatIsNoDatabaseIsRefused) {
    TestDir dir;
    QFile f(dir.file("bad.oks"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database at all, just some text that is long enough");
    f.close();
    EXPECT_ANY_THROW(ReadBuildingFile(dir.file("bad.oks")));
}

// The trigger aborts only the update of the second plot. The first plot's write survives and is
// counted, so `plotsChanged` is 1.
TEST(BuildingLoad, ErrorKeepsThePlotsBeforeItAndTheirCount) {
    RegisterProject p;
    const QHash<QString, Building> file = {{"34:01:0000123:0005", {"Дом", "Жилое", 10}}};
    const qint64 first = p.addPlot({"34:01:0000123:0001", 2});
    const qint64 second = p.addPlot({"34:01:0000123:0002", 2});
    p.db.exec("UPDATE Parcels SET InnerCadastralNos = '34:01:0000123:0005'");
    p.db.exec(QString("CREATE TRIGGER refuse BEFORE UPDATE OF InnerNames ON Parcels WHEN NEW.ID = %1 "
                      "BEGIN SELECT RAISE(ABORT, 'отказано'); END").arg(second));
    const auto r = LoadBuildingData(p.db, file);
    EXPECT_EQ(r.plotsChanged, 1);
    // A trigger of the project's own is told by its kind, not in its words.
    EXPECT_EQ(r.error, "Ошибка базы данных: значение нарушает ограничение таблицы.") << r.error.toStdString();
    EXPECT_EQ(p.plotValue(first, "InnerNames").toString(), "Дом");
}

// A building number the file gives twice keeps its first record, and the protocol names the
// record left out; the plots get the first record's data.
TEST(BuildingLoad, ANumberGivenTwiceInTheFileNamesTheRecordLeftOut) {
    // The file is built by hand so that records 1 and 7 share a number. The connection closes at
    // the end of the block, before the file is read.
    TestDir dir;
    const QString path = dir.file("twice.oks");
    {
        velm::db::Connection file(path, velm::db::Connection::Mode::ReadWriteCreate);
        file.exec("CREATE TABLE Buildings (ID INTEGER PRIMARY KEY, CadastralNo TEXT, BuildingName TEXT, Assignation TEXT, "
                  "Area DOUBLE);"
                  "INSERT INTO Buildings VALUES (1, '34:01:0000123:0005', 'Дом', 'Жилое', 80),"
                  " (2, '34:01:0000123:0006', 'Гараж', 'Нежилое', 20), (7, '34:01:0000123:0005', 'Баня', 'Нежилое', 15)");
    }
    QStringList repeated;
    // The second record with a repeated number is named by its ID in `repeated`, and the first
    // record's data is the one kept.
    const auto file = ReadBuildingFile(path, &repeated);
    EXPECT_EQ(repeated,
              QStringList{"34:01:0000123:0005: номер ОКС указан в файле повторно (запись 7), загружаются данные записи 1"});
    EXPECT_EQ(file.value("34:01:0000123:0005").name, "Дом");
}

// The building area of a plot is the sum of its buildings' areas: a building whose area the plot's
// building area cannot take, or a sum larger than a region, leaves the plot as it was, with a line
// naming the plot, the building and the value; the other plots are written.
TEST(BuildingLoad, AnAreaOutsideItsRangeLeavesThePlotAsItWas) {
    // The -120 area is refused as negative. 2e12 listed twice sums to 4e12, past the bound of
    // 3.1e12 named in the line.
    const QHash<QString, Building> file = {
        {"34:01:0000123:0005", {"Дом", "Жилое", 80}},
        {"34:01:0000123:0006", {"Сарай", "Нежилое", -120}},
        {"34:01:0000123:0007", {"Башня", "Нежилое", 2e12}},
    };
    struct Case {
        const char* buildings;
        const char* line;  // empty: the plot is written
        const char* names;
    } cases[] = {
        {"34:1:123:5", "34:1:123:5: + названия + назначения + площадь", "Дом"},
        {"34:1:123:5;34:1:123:6", "Участок 34:01:0000123:0002 пропущен: площадь ОКС 34:1:123:6: значение \"-120\" не может "
                                  "быть отрицательным",
         "прежние"},
        {"34:1:123:6", "Участок 34:01:0000123:0003 пропущен: площадь ОКС 34:1:123:6: значение \"-120\" не может быть "
                       "отрицательным",
         "прежние"},
        {"34:1:123:7;34:1:123:7", "Участок 34:01:0000123:0004 пропущен: вычисленное значение площади ОКС 4000000000000.00 "
                                  "должно быть не больше 3100000000000",
         "прежние"},
    };
    RegisterProject p;
    QStringList lines;
    std::vector<qint64> ids;
    for (const Case& c : cases) {
        // Plot numbers are padded to four digits, 0001 to 0004, matching the order of the cases.
        // The protocol is expected in that same order.
        ids.push_back(p.addPlot({QString("34:01:0000123:%1").arg(int(ids.size()) + 1, 4, 10, QChar('0')), 2}));
        p.db.exec("UPDATE Parcels SET InnerCadastralNos = ?1, InnerNames = 'прежние', InnerArea = 5 WHERE ID = ?2",
                  {QString::fromUtf8(c.buildings), ids.back()});
        lines << QString::fromUtf8(c.line);
    }
    const auto r = LoadBuildingData(p.db, file);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.protocol, lines) << r.protocol.join('\n').toStdString();
    // Only the first plot is written; every plot with a refused area keeps 'прежние' and area 5.
    EXPECT_EQ(r.plotsChanged, 1);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(cases[i].buildings);
        EXPECT_EQ(p.plotValue(ids[i], "InnerNames").toString(), QString::fromUtf8(cases[i].names));
        EXPECT_DOUBLE_EQ(p.plotValue(ids[i], "InnerArea").toDouble(), i == 0 ? 80 : 5);
    }
}

// Every figure a building-data file can carry by mistake as a building's area: refused with a line
// naming the plot, the building and the figure (the plot left as it was), or stored.
TEST(BuildingLoad, EveryFigureOfABuildingsAreaIsHeldToItsRange) {
    // Each figure carries a rule per column. A null rule means the figure is stored, and any other
    // rule is the text the protocol line ends with.
    for (const badvalues::Figure& figure : badvalues::kFigures) {
        const char* rule = figure.rule[badvalues::kBuildingArea];
        // The file's column holds numbers: no text, and no digits other than its double's.
        if (rule == badvalues::kNoFigure || rule == badvalues::kMoreDigits) continue;
        SCOPED_TRACE(figure.text);
        // The figure is put straight into the building's area, with no text to parse, so only the
        // range checks of the loader act on it.
        const QHash<QString, Building> file = {{"34:01:0000123:0005", {"Дом", "Жилое", figure.value}}};
        RegisterProject p;
        const qint64 id = p.addPlot({"34:01:0000123:0001", 2});
        p.db.exec("UPDATE Parcels SET InnerCadastralNos = '34:1:123:5', InnerNames = 'прежние', InnerArea = 5 WHERE ID = ?1", {id});
        const auto r = LoadBuildingData(p.db, file);
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        // A refused figure is shown with `ShownFigure`, so the expected line matches however the
        // loader prints the value.
        if (rule) {
            EXPECT_EQ(r.protocol, QStringList{QStringLiteral("Участок 34:01:0000123:0001 пропущен: площадь ОКС 34:1:123:5: "
                                                             "значение \"%1\" %2")
                                                  .arg(velm::ShownFigure(figure.value), QString::fromUtf8(rule))});
            EXPECT_EQ(r.plotsChanged, 0);
            EXPECT_EQ(p.plotValue(id, "InnerNames").toString(), "прежние");
            EXPECT_DOUBLE_EQ(p.plotValue(id, "InnerArea").toDouble(), 5);
        } else {
            EXPECT_EQ(r.plotsChanged, 1);
            EXPECT_EQ(p.plotValue(id, "InnerNames").toString(), "Дом");
        }
    }
}
