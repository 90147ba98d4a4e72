// Loading the agricultural reference data: soil varieties (kind 2), land users' soil rows
// (kind 3), regional costs (kind 4) and crop prices (kind 18).
#include "ImportTestSupport.h"
#include <gtest/gtest.h>

using namespace importtest;
namespace kind = velm::excel::ImportKind;

namespace {
// Turns a UTF-8 source literal into a QString, so the Cyrillic headers, codes and expected
// messages compare as text.
QString s(const char* t) { return QString::fromUtf8(t); }

// Fills the classifiers the loaders check references against, with gaps the tests rely on: soil
// types 1 and 2 only (so type 9 is unknown), suitability signs 1 and 3, additional sign 5 alone
// (so sign 7 is unknown), agro zones 1 and 2 (so zone 3 is unknown), and crops 1 and 2 by name.
void addClassifiers(ImportDb& d) {
    d.db.exec(s("INSERT INTO Pochvy (ID, Name) VALUES (1, 'Чернозём'), (2, 'Солонец');"
                "INSERT INTO Litology (ID, Stroenie) VALUES (1, 'Суглинок');"
                "INSERT INTO PriznakiPrigodn (ID, Priznak) VALUES (1, 'Пригодна'), (3, 'Ограниченно');"
                "INSERT INTO PriznakiDop (ID, Priznak) VALUES (5, 'Смытая');"
                "INSERT INTO AgroZones (No) VALUES (1), (2);"
                "INSERT INTO Vegetables (ID, Name) VALUES (1, 'Озимая пшеница'), (2, 'Ячмень');"));
}
}  // namespace

// Each data row is reported by its sheet row, counting the header as row 1: a row with a missing
// or unknown soil type or a non-numeric or out-of-range reference is skipped, while an unknown
// additional sign only draws a warning and the row is still stored.
TEST(RegPochvyLoader, AppendsVarietiesAndChecksTheirReferences) {
    ImportDb d;
    addClassifiers(d);
    Recorder rec;
    const Rows rows = {
        {s("Код"), s("Описание"), s("Тип"), s("Литология"), s("Пригодность"), s("Признак 1"), s("Гумус")},
        {s("Ч-1"), s("Чернозём обыкновенный"), 1, 1, {}, 5, s("4,5")},
        {s("Ч-2"), s("Очень длинное описание"), 2, 1, 3, 7, {}},
        {s("Х-3"), {}, 9, 1, 1, {}, {}},
        {s("Х-4"), {}, {}, 1, 1, {}, {}},
        {s("Х-5"), {}, 1, s("один"), 1, {}, {}},
        {s("Х-6"), {}, 1, 1, 1, 70000, {}},
    };
    // Each pair maps a header text of the sheet to the table column its cells go to; the recorder
    // collects the lines the load reports.
    const auto out = d.load(kind::RegPochvy, rows,
                            {{"Код", "Code"}, {"Описание", "Description"}, {"Тип", "PochvaID"},
                             {"Литология", "LitologyID"}, {"Пригодность", "PriznakPrigodnID"},
                             {"Признак 1", "PriznID1"}, {"Гумус", "PercentG"}},
                            &rec);
    // Of the six data rows only rows 2 and 3 are stored; rows 4 to 7 are skipped.
    EXPECT_EQ(out.storedRows, 2);
    EXPECT_EQ(rec.lines,
              (QStringList{s("Строка 3 содержит код не используемого дополнительного признака с номером 7"),
                           s("Строка 4 пропущена: ошибка в коде типа почвенной разновидности"),
                           s("Строка 5 пропущена, cтолбец \"Тип\": нет данных"),
                           s("Строка 6 пропущена, cтолбец \"Литология\": содержит неверные данные \"один\""),
                           s("Строка 7 пропущена, cтолбец \"Признак 1\": содержит неверные данные \"70000\"")}));
    // Row 2 shows the defaults and conversions: an empty suitability cell is stored as 1 and "4,5"
    // with a decimal comma as 4.5; row 3 keeps its warned sign 7 as 0 and its empty humus as 0.
    EXPECT_EQ(d.rows("SELECT Code, Description, PochvaID, LitologyID, PriznakPrigodnID, PriznID1, PercentG "
                     "FROM RegPochvy ORDER BY ID"),
              (QStringList{s("Ч-1|Чернозём обыкновенный|1|1|1|5|4.5"), s("Ч-2|Очень длинное описание|2|1|3|0|0")}));
}

// A soil row is keyed by land user, variety and agro subzone, so a second load of the same key
// updates it instead of adding one.
TEST(ZorPochvyLoader, AddsThenUpdatesSoilRowsOfKnownLandUsers) {
    ImportDb d;
    addClassifiers(d);
    d.db.exec(s("INSERT INTO Zors (Name, KLADR) VALUES ('СПК Колос', '6100000100000');"
                "INSERT INTO RegPochvy (Code, PochvaID, LitologyID, PriznakPrigodnID) VALUES ('Ч-1', 1, 1, 1);"
                "INSERT INTO Zatraty (Name) VALUES ('Базовые');"));
    const Rows header = {{s("Хозяйство"), s("КЛАДР"), s("Почва"), s("Зона"), s("Площадь"), s("Затраты")}};
    const std::vector<std::pair<QString, QString>> pairs = {{"Хозяйство", "ZorsName"}, {"КЛАДР", "KLADR"},
                                                            {"Почва", "Code"},         {"Зона", "AgroZoneNo"},
                                                            {"Площадь", "Area"},       {"Затраты", "ZatratyName"}};
    Rows rows = header;
    // Stored although its KLADR differs from the land user's in its last digits, while row 3,
    // which differs only in the name's letter case, is refused.
    rows.push_back({s("СПК Колос"), s("6100000100123"), s("Ч-1"), 1, s("120,5"), s("Базовые")});
    rows.push_back({s("спк колос"), s("6100000100000"), s("Ч-1"), 1, 10, {}});
    rows.push_back({s("СПК Колос"), s("6100000100000"), s("Ч-9"), 1, 10, {}});
    rows.push_back({s("СПК Колос"), s("6100000100000"), s("Ч-1"), s("первая"), 10, {}});
    rows.push_back({s("СПК Колос"), {}, s("Ч-1"), 2, 10, {}});
    Recorder rec;
    // Of the five data rows only row 2 is stored; the others are refused for the name, the soil
    // code, the zone and the empty KLADR.
    auto out = d.load(kind::ZorPochvy, rows, pairs, &rec);
    EXPECT_EQ(out.storedRows, 1);
    EXPECT_EQ(rec.lines,
              (QStringList{s("Строка 3 пропущена: проверьте наименование землепользования или его КЛАДР"),
                           s("Строка 4 пропущена: ошибка в коде почвы"),
                           s("Строка 5 пропущена, cтолбец \"Зона\": содержит неверные данные \"первая\""),
                           s("Строка 6 пропущена, cтолбец \"КЛАДР\": не содержит КЛАДР землепользования")}));
    EXPECT_EQ(d.rows("SELECT ZorID, RegPochvaID, AgroZoneNo, ZatratyID, Area FROM ZorPochvy"),
              QStringList{"1|1|1|1|120.5"});

    // Loading again updates the same row; an empty cost set clears its link.
    rows = header;
    // Same land user, variety and zone as the stored row, with no cost set and a new area.
    rows.push_back({s("СПК Колос"), s("6100000100000"), s("Ч-1"), 1, 99, {}});
    // No recorder is given here, so nothing of this load's report is checked.
    out = d.load(kind::ZorPochvy, rows, pairs);
    EXPECT_EQ(out.storedRows, 1);
    EXPECT_EQ(d.rows("SELECT ZorID, RegPochvaID, AgroZoneNo, ZatratyID, Area FROM ZorPochvy"),
              QStringList{"1|1|1|∅|99"});
}

// Nothing of a sheet is replaced or dropped without a word: the same soil row given twice names
// both rows (the later one's values are kept), and a cost set the table lacks is named while the
// soil row is stored without one.
TEST(ZorPochvyLoader, NamesASoilRowGivenTwiceAndACostSetItCannotFind) {
    ImportDb d;
    addClassifiers(d);
    d.db.exec(s("INSERT INTO Zors (Name, KLADR) VALUES ('СПК Колос', '6100000100000'), ('ООО Заря', '6100000100000');"
                "INSERT INTO RegPochvy (Code, PochvaID, LitologyID, PriznakPrigodnID) VALUES ('Ч-1', 1, 1, 1), "
                "('Ч-2', 1, 1, 1);"
                "INSERT INTO Zatraty (Name) VALUES ('Базовые');"));
    // Rows 2 and 5 share land user, variety and zone 1, so row 5 replaces row 2; row 4 names a
    // cost set the table lacks.
    const Rows rows = {{s("Хозяйство"), s("КЛАДР"), s("Почва"), s("Зона"), s("Площадь"), s("Затраты")},
                       {s("СПК Колос"), s("6100000100000"), s("Ч-1"), 1, 12.5, s("Базовые")},
                       {s("СПК Колос"), s("6100000100000"), s("Ч-1"), 2, 3, {}},
                       {s("ООО Заря"), s("6100000100000"), s("Ч-1"), 1, 4, s("Особые")},
                       {s("СПК Колос"), s("6100000100000"), s("Ч-1"), 1, 7.5, s("Базовые")}};
    Recorder rec;
    // A default job serves only to build the closing line of the load below.
    velm::excel::ImportJob job;
    const auto out = d.load(kind::ZorPochvy, rows,
                            {{"Хозяйство", "ZorsName"}, {"КЛАДР", "KLADR"}, {"Почва", "Code"}, {"Зона", "AgroZoneNo"},
                             {"Площадь", "Area"}, {"Затраты", "ZatratyName"}},
                            &rec);
    EXPECT_EQ(rec.lines,
              (QStringList{s("Строка 4, cтолбец \"Затраты\": набор затрат \"Особые\" отсутствует, почвенная разность "
                             "сохранена без набора затрат"),
                           s("Строка 5: почвенная разность \"Ч-1\" землепользования \"СПК Колос\" (агроподзона 1) уже "
                             "загружена из строки 2, ее данные заменены данными этой строки")}));
    // The replaced row is counted as stored, so the closing line says 4 stored although the table
    // holds 3 rows afterwards.
    EXPECT_EQ(velm::excel::EndOfLoadLine(job, out), s("Сохранено строк: 4, пропущено строк: 0"));
    // Row 2's values are gone: zone 1 of the first land user holds row 5's area 7.5 and its cost
    // set, and the second land user's row keeps a null cost link.
    EXPECT_EQ(d.rows("SELECT ZorID, RegPochvaID, AgroZoneNo, ZatratyID, Area FROM ZorPochvy ORDER BY ZorID, AgroZoneNo"),
              (QStringList{"1|1|1|1|7.5", "1|1|2|∅|3", "2|1|1|∅|4"}));
}

// Cost sets equal to two decimals share one RegZatraty row, and each variety and zone links to it
// through RegZP.
TEST(RegZatratyLoader, EqualCostSetsAreStoredOnce) {
    ImportDb d;
    addClassifiers(d);
    d.db.exec(s("INSERT INTO RegPochvy (Code, PochvaID, LitologyID, PriznakPrigodnID) VALUES ('Ч-1', 1, 1, 1), "
                "('Ч-2', 1, 1, 1)"));
    const Rows rows = {{s("Код"), s("Зона"), s("ZV1"), s("ZU2"), s("ZI")},
                       {s("Ч-1"), 1, s("100,004"), 5, {}},
                       {s("Ч-2"), 1, s("100,001"), 5, {}},  // equal to two decimals
                       {s("Ч-2"), 2, s("12,5 руб"), 5, {}},
                       {s("Ч-7"), 2, 1, 1, 1}};
    const std::vector<std::pair<QString, QString>> pairs = {
        {"Код", "Code"}, {"Зона", "AgroZoneNo"}, {"ZV1", "ZV1"}, {"ZU2", "ZU2"}, {"ZI", "ZI"}};
    Recorder rec;
    auto out = d.load(kind::RegZatraty, rows, pairs, &rec);
    EXPECT_EQ(out.storedRows, 2);
    EXPECT_EQ(rec.lines, (QStringList{s("Строка 4 пропущена, cтолбец \"ZV1\": содержит неверные данные \"12,5 руб\""),
                                      s("Строка 5 пропущена, cтолбец \"Код\": содержит неверный код почвы")}));
    // Only one cost set is stored, with the first row's ZV1 of 100.004; the empty ZI cell is
    // stored as 0.
    EXPECT_EQ(d.rows("SELECT ID, ZV1, ZU2, ZI FROM RegZatraty"), QStringList{"1|100.004|5|0"});
    // Both varieties of zone 1 point at that one set; row 4's price with a unit and row 5's
    // unknown code Ч-7 are skipped.
    EXPECT_EQ(d.rows("SELECT RegPochvaID, AgroZoneNo, RegZatratyID FROM RegZP ORDER BY RegPochvaID"),
              (QStringList{"1|1|1", "2|1|1"}));
    // Loading the same sheet again, without a recorder, finds the equal set already stored and
    // adds none.
    out = d.load(kind::RegZatraty, rows, pairs);
    EXPECT_EQ(d.rows("SELECT COUNT(*) FROM RegZatraty"), QStringList{"1"});
}

// Prices are keyed by agro zone and crop name; the crop name must match the classifier exactly,
// letter case included.
TEST(VegetableCostsLoader, PricesBySubZoneAndCrop) {
    ImportDb d;
    addClassifiers(d);
    // An existing price for zone 1 and crop 1 that the sheet's row 2 will overwrite.
    d.db.exec(s("INSERT INTO VegetableCosts (AgroZoneNo, VegetableID, CenaV, SourceV) VALUES (1, 1, 500, 'Старый')"));
    const Rows rows = {{s("Зона"), s("Культура"), s("Цена"), s("Источник")},
                       {1, s("Озимая пшеница"), s("1 250,75"), {}},
                       {2, s("Ячмень"), 900, s("Росстат")},
                       {3, s("Ячмень"), 900, {}},
                       {1, s("ячмень"), 900, {}},
                       {2, s("Ячмень"), s("дорого"), {}}};
    Recorder rec;
    const auto out = d.load(kind::VegetableCosts, rows,
                            {{"Зона", "AgroZoneNo"}, {"Культура", "VegetableName"}, {"Цена", "CenaV"}, {"Источник", "SourceV"}},
                            &rec);
    EXPECT_EQ(out.storedRows, 2);
    // A row with an unknown zone or crop draws two lines: one for the bad value and one for the
    // key it then lacks.
    EXPECT_EQ(rec.lines,
              (QStringList{s("Строка 4 пропущена, cтолбец \"Зона\": содержит неверный номер агрозоны"),
                           s("Строка 4 пропущена, cтолбец \"Зона\": отсутствует номер агрозоны или название культуры"),
                           s("Строка 5 пропущена, cтолбец \"Культура\": содержит неверное название культуры"),
                           s("Строка 5 пропущена, cтолбец \"Культура\": отсутствует номер агрозоны или название культуры"),
                           s("Строка 6 пропущена, cтолбец \"Цена\": содержит неверные данные \"дорого\"")}));
    // Row 2's "1 250,75", with a blank between thousands and a decimal comma, is stored as
    // 1250.75, and its empty source replaces the old one with null.
    EXPECT_EQ(d.rows("SELECT AgroZoneNo, VegetableID, CenaV, SourceV FROM VegetableCosts ORDER BY AgroZoneNo"),
              (QStringList{s("1|1|1250.75|∅"), s("2|2|900|Росстат")}));
}

// An empty sign cell is no sign, as a variety typed in the window has it; a code is kept.
TEST(RegPochvyLoader, AnEmptySignCellStoresNoValue) {
    ImportDb d;
    addClassifiers(d);
    // Each data row leaves one of the two sign cells empty, so both placements are checked.
    const Rows rows = {{s("Код"), s("Тип"), s("Литология"), s("Признак 1"), s("Признак 2")},
                       {s("Ч-1"), 1, 1, {}, 5},
                       {s("Ч-2"), 1, 1, 5, {}}};
    Recorder rec;
    velm::excel::ImportJob job;
    const auto out = d.load(kind::RegPochvy, rows,
                            {{"Код", "Code"}, {"Тип", "PochvaID"}, {"Литология", "LitologyID"},
                             {"Признак 1", "PriznID1"}, {"Признак 2", "PriznID2"}},
                            &rec);
    EXPECT_TRUE(rec.lines.isEmpty()) << rec.lines.join('\n').toStdString();
    // An empty sign cell is stored as null (∅), unlike an unknown sign, which the first variety
    // test shows stored as 0.
    EXPECT_EQ(d.rows("SELECT Code, PriznID1, PriznID2 FROM RegPochvy ORDER BY ID"),
              (QStringList{s("Ч-1|∅|5"), s("Ч-2|5|∅")}));
    EXPECT_EQ(velm::excel::EndOfLoadLine(job, out), s("Сохранено строк: 2, пропущено строк: 0"));
}

// Loading the same workbook again with "delete first" replaces the varieties instead of adding
// them twice; while soil rows of land users use them, the delete is refused with their names and
// nothing changes.
TEST(RegPochvyLoader, DeleteFirstReplacesTheVarietiesUnlessSoilRowsUseThem) {
    ImportDb d;
    addClassifiers(d);
    const Rows rows = {{s("Код"), s("Тип"), s("Литология")}, {s("Ч-1"), 1, 1}, {s("Ч-2"), 2, 1}};
    const std::vector<std::pair<QString, QString>> pairs = {{"Код", "Code"}, {"Тип", "PochvaID"}, {"Литология", "LitologyID"}};
    // First load, without deleting, so the table holds Ч-1 and Ч-2.
    d.load(kind::RegPochvy, rows, pairs);
    // The fifth argument asks for the varieties to be deleted first, so the second load leaves two
    // rows instead of four.
    auto out = d.load(kind::RegPochvy, rows, pairs, nullptr, true);
    EXPECT_EQ(out.storedRows, 2);
    EXPECT_EQ(d.rows("SELECT Code FROM RegPochvy ORDER BY ID"), (QStringList{s("Ч-1"), s("Ч-2")}));

    // Three soil rows now use the varieties: land user 1 uses both, land user 2 uses the one with
    // the lowest ID.
    d.db.exec(s("INSERT INTO Zors (ID, Name, KLADR) VALUES (1, 'СПК Колос', '6100000100000'), (2, 'Заря', '6100000100000');"
                "INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, Area) "
                "SELECT 1, ID, 1, 5 FROM RegPochvy UNION ALL SELECT 2, MIN(ID), 1, 5 FROM RegPochvy"));
    Recorder rec;
    // With soil rows referring to them the delete is refused, the load stops with one line naming
    // the count and the land users, and no row is stored.
    out = d.load(kind::RegPochvy, rows, pairs, &rec, true);
    EXPECT_EQ(out.storedRows, 0);
    EXPECT_EQ(rec.lines, QStringList{s("Загрузка прервана: почвенные разновидности нельзя удалить перед загрузкой: на них "
                                       "ссылаются почвенные разности землепользований (записей: 3; землепользования: "
                                       "Заря, СПК Колос)")});
    // Neither table changes: both varieties and all three soil rows remain.
    EXPECT_EQ(d.rows("SELECT COUNT(*) FROM RegPochvy"), QStringList{"2"});
    EXPECT_EQ(d.rows("SELECT COUNT(*) FROM ZorPochvy"), QStringList{"3"});
}
