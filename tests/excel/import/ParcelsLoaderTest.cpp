// Loading the list of plots (kind 1).
#include "ImportTestSupport.h"
#include <gtest/gtest.h>

using namespace importtest;
using velm::excel::ImportKind::Parcels;

namespace {
const QString kNo = QStringLiteral("Кадастровый номер");
const std::vector<std::pair<QString, QString>> kPairs = {
    {kNo, QStringLiteral("CadastralNo2")},
    {QStringLiteral("Площадь"), QStringLiteral("Area")},
    {QStringLiteral("Вид расчета"), QStringLiteral("CalcNo")},
    {QStringLiteral("Наименование"), QStringLiteral("Name")},
    {QStringLiteral("Внутренняя площадь"), QStringLiteral("InnerArea")},
    {QStringLiteral("Использование"), QStringLiteral("Utilization")},
    {QStringLiteral("Дата"), QStringLiteral("DateRecord")},
};
const std::vector<QVariant> kHeader = {kNo,
                                       QStringLiteral("Площадь"),
                                       QStringLiteral("Вид расчета"),
                                       QStringLiteral("Наименование"),
                                       QStringLiteral("Внутренняя площадь"),
                                       QStringLiteral("Использование"),
                                       QStringLiteral("Дата")};
QString s(const char* t) { return QString::fromUtf8(t); }
}  // namespace

TEST(ParcelsLoader, AddsAndUpdatesPlotsByTheNormalNumber) {
    ImportDb d;
    Recorder rec;
    const Rows rows = {
        kHeader,
        {s("61:44:12345:7"), 1500.5, 2, s("Участок №1"), s("1 234,5"), s("Пашня-длинное-значение"), s("15.03.2024")},
        {s("61:44:0012345:0007"), s("2 000"), 2, s("Участок №1 уточнён"), {}, {}, {}},
        {s("61:44:1:2"), 10, 3, {}, {}, {}, 45366},
    };
    const auto out = d.load(Parcels, rows, kPairs, &rec);
    EXPECT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
    EXPECT_EQ(out.storedRows, 3);
    // The second row of the same plot replaces the first one's values, and the protocol says so.
    EXPECT_EQ(rec.lines, QStringList{s("Строка 3: кадастровый номер 61:44:0012345:0007 уже загружен из строки 2, данные "
                                       "участка заменены данными этой строки")});
    EXPECT_EQ(d.rows("SELECT CadastralNo, CadastralNo2, Area, CalcNo, Name, InnerArea, Utilization, DateRecord "
                     "FROM Parcels ORDER BY ID"),
              (QStringList{s("61:44:0012345:0007|61:44:12345:7|2000|2|Участок №1 уточнён|0|∅|2024-03-15"),
                           s("61:44:0000001:0002|61:44:1:2|10|3|∅|0|∅|2024-03-15")}));
    EXPECT_EQ(d.rows("SELECT ParcelID FROM Type2 UNION ALL SELECT ParcelID FROM Type3"), (QStringList{"1", "2"}));
    EXPECT_EQ(rec.label, s("Всего загружено: 3 участка"));
    EXPECT_EQ(rec.position, 5);
}

TEST(ParcelsLoader, RefusedCellsGiveExactLinesAndStoreNothingOfTheirRow) {
    ImportDb d;
    Recorder rec;
    const Rows rows = {
        kHeader,
        {s("61:44:12345"), 100, 2, {}, {}, {}, {}},               // 2: three groups
        {s("-61:44:12345:7"), 100, 2, {}, {}, {}, {}},            // 3: signed
        {s("61:44:12345:8"), 100, 2, {}, s("12abc"), {}, {}},    // 4: not a number
        {s("61:44:12345:9"), 0, 9, {}, {}, {}, {}},               // 5: stored without its area, with two notes
        {s("61:44:12345:10"), 100, s("abc"), {}, {}, {}, {}},     // 6: type not a number: stored without one
        {s("61:44:12345:11"), 100, 1, {}, {}, {}, s("31.02.2024")},  // 7: no such date
        {{}, {}, {}, {}, {}, {}, {}},                              // 8: empty row
        {s("61:44:12345:12"), s("1e999"), 1, {}, {}, {}, {}},    // 9: not finite
    };
    const auto out = d.load(Parcels, rows, kPairs, &rec);
    EXPECT_EQ(out.storedRows, 2);
    EXPECT_EQ(rec.lines, (QStringList{
                             s("Строка 2 пропущена, cтолбец \"Кадастровый номер\": содержит неверный кадастровый номер"),
                             s("Строка 3 пропущена, cтолбец \"Кадастровый номер\": содержит неверный кадастровый номер"),
                             s("Строка 4 пропущена, cтолбец \"Внутренняя площадь\": содержит неверные данные \"12abc\""),
                             s("Строка 5, cтолбец \"Площадь\": значение \"0\" должно быть не меньше 0.01; площадь не сохранена"),
                             s("Строка 5: неверный номер вида расчета (9)"),
                             s("Строка 6: неверный номер вида расчета \"abc\""),
                             s("Строка 7 пропущена, cтолбец \"Дата\": содержит неверные данные \"31.02.2024\""),
                             s("Строка 8 пропущена, cтолбец \"Кадастровый номер\": содержит неверный кадастровый номер"),
                             s("Строка 9 пропущена, cтолбец \"Площадь\": содержит неверные данные \"1e999\""),
                         }));
    EXPECT_EQ(d.rows("SELECT CadastralNo, Area, CalcNo FROM Parcels ORDER BY ID"),
              (QStringList{s("61:44:0012345:0009|∅|∅"), s("61:44:0012345:0010|100|∅")}));
    EXPECT_TRUE(d.rows("SELECT ParcelID FROM Type1 UNION ALL SELECT ParcelID FROM Type2").isEmpty());
}

TEST(ParcelsLoader, CalculationTypeMovesThePlotsTypeRow) {
    ImportDb d;
    const qint64 a = d.addParcel(QStringLiteral("61:44:0000001:0001"), 2);
    const qint64 b = d.addParcel(QStringLiteral("61:44:0000001:0002"), 7);
    const Rows rows = {{kNo, QStringLiteral("Вид расчета")}, {s("61:44:1:1"), 7}, {s("61:44:1:2"), 7}};
    const auto out = d.load(Parcels, rows, {{kNo, "CadastralNo2"}, {"Вид расчета", "CalcNo"}});
    EXPECT_EQ(out.storedRows, 2);
    EXPECT_EQ(d.rows("SELECT ParcelID FROM Type7 ORDER BY ParcelID"),
              (QStringList{QString::number(a), QString::number(b)}));
    EXPECT_TRUE(d.rows("SELECT ParcelID FROM Type2").isEmpty());
    EXPECT_EQ(d.rows("SELECT CalcNo FROM Parcels ORDER BY ID"), (QStringList{"7", "7"}));
}

TEST(ParcelsLoader, NewDistrictCutsTheLandUseLinkOfATypeOnePlot) {
    ImportDb d;
    d.db.exec(QStringLiteral("INSERT INTO Zors (Name, KLADR) VALUES ('ТОО Заря', '6100000100000')"));
    const qint64 id = d.addParcel(QStringLiteral("61:44:0000001:0001"), 1, QStringLiteral("6100000100000"));
    const qint64 other = d.addParcel(QStringLiteral("61:44:0000001:0002"), 1, QStringLiteral("6100000100000"));
    d.db.exec(QStringLiteral("UPDATE Type1 SET ZorID = 1"));
    Recorder rec;
    const Rows rows = {{kNo, s("КЛАДР"), s("Вид")},
                       {s("61:44:1:1"), s("610000020000"), 1},    // 12 characters: the leading zero is lost
                       {s("61:44:1:2"), s("6100000100077"), 1}};  // the same district
    const auto out = d.load(Parcels, rows, {{kNo, "CadastralNo2"}, {"КЛАДР", "KLADR"}, {"Вид", "CalcNo"}}, &rec);
    EXPECT_EQ(out.storedRows, 2);
    EXPECT_EQ(rec.lines, QStringList{s("61:44:1:1: связь с землепользованием разорвана по причине смены КЛАДЕР...")});
    EXPECT_EQ(d.rows(QStringLiteral("SELECT KLADR FROM Parcels WHERE ID = %1").arg(id)), QStringList{"0610000000000"});
    EXPECT_EQ(d.rows("SELECT ParcelID, ZorID FROM Type1 ORDER BY ParcelID"),
              (QStringList{QStringLiteral("%1|∅").arg(id), QStringLiteral("%1|1").arg(other)}));
}

// The address tree holds districts and cities only: a town or settlement inside a district is
// stored as its district, so that its plots show their district and count in its statistics.
TEST(ParcelsLoader, ATownInsideADistrictIsStoredAsItsDistrict) {
    ImportDb d;
    const struct {
        const char* number;
        const char* kladr;
        const char* stored;
    } cases[] = {
        {"61:44:1:1", "6104400300000", "6104400000000"},  // a town of district 044
        {"61:44:1:2", "6104400300712", "6104400000000"},  // a village of that town
        {"61:44:1:3", "6104400000712", "6104400000000"},  // a village directly in the district
        {"61:44:1:4", "6100000100000", "6100000100000"},  // a city of the region keeps its code
        {"61:44:1:5", "6100000100712", "6100000100000"},  // and so does a place inside it
        {"61:44:1:6", "6104400000000", "6104400000000"},  // the district itself
    };
    Rows rows = {{kNo, s("КЛАДР")}};
    for (const auto& c : cases) rows.push_back({s(c.number), s(c.kladr)});
    const auto out = d.load(Parcels, rows, {{kNo, "CadastralNo2"}, {"КЛАДР", "KLADR"}});
    EXPECT_EQ(out.storedRows, int(std::size(cases)));
    QStringList expected;
    for (const auto& c : cases) expected << s(c.stored);
    EXPECT_EQ(d.rows("SELECT KLADR FROM Parcels ORDER BY ID"), expected);
}

// An address code is read alike from every kind of cell: ASCII text is taken from its bytes, any
// other cell from its text, with the same code, district, refusals and protocol lines.
TEST(ParcelsLoader, AnAddressCodeReadsAlikeFromEveryKindOfCell) {
    const struct {
        QVariant cell;
        const char* stored;  // nullptr: the row is refused with `line`
        const char* line;
    } cases[] = {
        {s("6104400100000"), "6104400000000", nullptr},             // 13 characters
        {s("61044001000"), "6104400000000", nullptr},               // 11: "00" appended
        {s("6100000100712"), "6100000100000", nullptr},             // a city's place keeps the city
        {s(" 6100000100000 "), "6100000100000", nullptr},           // blanks to trim
        {6104400100000.0, "6104400000000", nullptr},                // a number
        {s("61044001000АБ"), "6104400000000", nullptr},             // 13 characters, not all ASCII
        {s("104400100000"), nullptr, "код КЛАДР (0104400100000) не относится к региону проекта (61)"},  // 12
        {s("1044001000"), nullptr, "код КЛАДР (0104400100000) не относится к региону проекта (61)"},    // 10
        {s("6204400100000"), nullptr, "код КЛАДР (6204400100000) не относится к региону проекта (61)"},
        {s("610440010"), nullptr, "содержит неверный КЛАДР"},
        {s("61044 001000"), nullptr, "код КЛАДР (061044 001000) не относится к региону проекта (61)"},  // 12
    };
    for (const bool storedBefore : {false, true}) {
        SCOPED_TRACE(storedBefore ? "plots found and updated" : "plots appended to an empty table");
        ImportDb d;
        d.db.exec(QStringLiteral("DELETE FROM ProjectData2 WHERE VarName = 'KLADR';"
                                 "INSERT INTO ProjectData2 (VarName, VarValue) VALUES ('KLADR', '6100000000000')"));
        Rows rows = {{kNo, s("КЛАДР")}};
        QStringList lines, stored;
        int row = 1;
        for (const auto& c : cases) {
            const QString number = QStringLiteral("61:44:1:%1").arg(row);
            if (storedBefore) d.addParcel(QStringLiteral("61:44:0000001:%1").arg(row, 4, 10, QLatin1Char('0')), 2,
                                          QStringLiteral("6100000200000"));
            rows.push_back({number, c.cell});
            ++row;
            if (c.stored)
                stored << s(c.stored);
            else if (storedBefore)
                stored << QStringLiteral("6100000200000");
            if (c.line) lines << s("Строка %1 пропущена, cтолбец \"КЛАДР\": %2").arg(row).arg(s(c.line));
        }
        Recorder rec;
        const auto out = d.load(Parcels, rows, {{kNo, "CadastralNo2"}, {"КЛАДР", "KLADR"}}, &rec);
        ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        EXPECT_EQ(rec.lines, lines);
        EXPECT_EQ(d.rows("SELECT KLADR FROM Parcels ORDER BY ID"), stored);
    }
}

TEST(ParcelsLoader, DeleteBeforeLoadingKeepsOtherDistricts) {
    ImportDb d;
    d.addParcel(QStringLiteral("61:44:0000001:0001"), 2, QStringLiteral("6100000100000"));
    d.addParcel(QStringLiteral("61:45:0000001:0001"), 2, QStringLiteral("6100000200000"));
    const Rows rows = {{kNo}, {s("61:44:9:9")}};
    const auto out = d.load(Parcels, rows, {{kNo, "CadastralNo2"}}, nullptr, true, QStringLiteral("6100000100000"),
                            QStringLiteral("61000001%"));
    EXPECT_EQ(out.storedRows, 1);
    EXPECT_EQ(d.rows("SELECT CadastralNo FROM Parcels ORDER BY ID"),
              (QStringList{"61:45:0000001:0001", "61:44:0000009:0009"}));
    EXPECT_EQ(d.rows("SELECT COUNT(*) FROM Type2"), QStringList{"1"});  // the deleted plot's row went with it
}

TEST(ParcelsLoader, SegmentByCodeAndAnUnknownCodeClearsIt) {
    ImportDb d;
    d.db.exec(QStringLiteral("INSERT INTO Segments (NameVRI, CodeCalcVRI) VALUES ('Жилая', '2.1'), ('Сад', 'с1')"));
    const Rows rows = {{kNo, s("Код")}, {s("61:1:1:1"), s("2.1")}, {s("61:1:1:2"), s("С1")}, {s("61:1:1:3"), s("с1")}};
    d.load(Parcels, rows, {{kNo, "CadastralNo2"}, {"Код", "CodeCalcVRI"}});
    EXPECT_EQ(d.rows("SELECT SegmentID FROM Parcels ORDER BY ID"), (QStringList{"1", "∅", "2"}));
}

// Segments that share a calculation code differ in their use kind: where the sheet gives the use
// column, the segment is the one of the code and the use; a code that names several segments
// without a use refuses its row, naming them, instead of moving the plot to the first of them.
TEST(ParcelsLoader, TheSegmentIsChosenByCodeAndUseAndACodeOfSeveralWithoutAUseIsRefused) {
    const QString code = s("Код расчета");
    const QString use = s("Код ВРИ");
    struct Case {
        const char* what;
        Rows rows;
        std::vector<std::pair<QString, QString>> pairs;
        QStringList lines;
        QStringList segments;  // of the plots stored, in order
    };
    const std::vector<Case> cases = {
        {"code and use",
         {{kNo, code, use},
          {s("61:1:1:1"), s("01:010"), s("1.2")},
          {s("61:1:1:2"), s("01:010"), s("1.0")},
          {s("61:1:1:3"), s("01:010"), 1.2},   // the use as a number cell
          {s("61:1:1:4"), s("2.1"), {}},        // the code of one segment needs no use
          {s("61:1:1:5"), s("01:010"), {}},     // refused
          {s("61:1:1:6"), s("01:010"), s("9.9")}},
         {{kNo, "CadastralNo2"}, {code, "CodeCalcVRI"}, {use, "CodeVRI"}},
         {s("Строка 6 пропущена, cтолбец \"Код расчета\": код \"01:010\" есть у нескольких сегментов (Сельхоз, "
            "Сенокосы), укажите вид использования"),
          s("Столбец \"Код расчета\": код \"01:010\" с видом использования \"9.9\" отсутствует в таблице сегментов, "
            "участки сохранены без сегмента (строк: 1)")},
         {s("Сенокосы"), s("Сельхоз"), s("Сенокосы"), s("Жилая"), s("∅")}},
        {"code alone",
         {{kNo, code}, {s("61:1:1:1"), s("01:010")}, {s("61:1:1:2"), s("2.1")}},
         {{kNo, "CadastralNo2"}, {code, "CodeCalcVRI"}},
         {s("Строка 2 пропущена, cтолбец \"Код расчета\": код \"01:010\" есть у нескольких сегментов (Сельхоз, "
            "Сенокосы), укажите вид использования")},
         {s("Жилая")}},
        {"a use without a code chooses nothing",
         {{kNo, use}, {s("61:1:1:1"), s("1.2")}},
         {{kNo, "CadastralNo2"}, {use, "CodeVRI"}},
         {s("Столбец \"Код ВРИ\" не загружен: сегмент участка выбирается по коду расчета вида использования и виду "
            "использования")},
         {s("∅")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportDb d;
        d.db.exec(QStringLiteral("INSERT INTO Segments (NameVRI, CodeCalcVRI, CodeVRI) VALUES ('Сельхоз', '01:010', "
                                 "'1.0'), ('Сенокосы', '01:010', '1.2'), ('Жилая', '2.1', '2.1')"));
        Recorder rec;
        const auto out = d.load(Parcels, c.rows, c.pairs, &rec);
        ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        EXPECT_EQ(rec.lines, c.lines);
        EXPECT_EQ(d.rows("SELECT IFNULL((SELECT NameVRI FROM Segments WHERE ID = SegmentID), '∅') FROM Parcels ORDER BY ID"),
                  c.segments);
    }
}

// A project holding plots already: a sheet that lists some of them among many new ones, also
// far down the sheet, updates each of those and appends the others, once each.
TEST(ParcelsLoader, PlotsStoredBeforeAreFoundAnywhereInALargeSheet) {
    ImportDb d;
    d.db.begin();
    for (int i = 1; i <= 400; ++i) d.addParcel(QStringLiteral("61:44:0000001:%1").arg(i, 4, 10, QLatin1Char('0')), 2);
    d.db.commit();
    Rows rows = {{kNo, QStringLiteral("Вид расчета")}};
    for (int i = 1; i <= 1200; ++i) {
        // Every tenth row names a stored plot (in its short form); the others are new plots.
        const QString no = i % 10 == 0 ? QStringLiteral("61:44:1:%1").arg(i / 10) : QStringLiteral("61:45:1:%1").arg(i);
        rows.push_back({no, 3});
    }
    Recorder rec;
    const auto out = d.load(Parcels, rows, {{kNo, QStringLiteral("CadastralNo2")}, {QStringLiteral("Вид расчета"), QStringLiteral("CalcNo")}}, &rec);
    EXPECT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
    EXPECT_EQ(out.storedRows, 1200);
    EXPECT_TRUE(rec.lines.isEmpty()) << rec.lines.join('\n').toStdString();
    EXPECT_EQ(d.rows("SELECT COUNT(*), COUNT(DISTINCT CadastralNo) FROM Parcels"), QStringList{"1480|1480"});
    // The 120 plots listed moved to type 3, the 280 not listed stayed in type 2.
    EXPECT_EQ(d.rows("SELECT CalcNo, COUNT(*) FROM Parcels WHERE CadastralNo LIKE '61:44:%' GROUP BY CalcNo"),
              (QStringList{"2|280", "3|120"}));
    EXPECT_EQ(d.rows("SELECT (SELECT COUNT(*) FROM Type2), (SELECT COUNT(*) FROM Type3)"), QStringList{"280|1200"});
}

// Nothing of a sheet goes unaccounted for: a segment code the project lacks, a plot of another
// region and a number given twice each have their protocol line, and the end line counts them.
TEST(ParcelsLoader, EveryValueLeftOutOrReplacedIsNamed) {
    struct Case {
        const char* what;
        Rows rows;
        std::vector<std::pair<QString, QString>> pairs;
        QStringList lines;  // the protocol, its end line last
        const char* stored;  // SELECT over the plots
        QStringList values;
    };
    const QString code = s("Код расчета вида исп.");
    const QString kladr = s("КЛАДР");
    const std::vector<Case> cases = {
        {"segment codes the segments table lacks",
         {{kNo, code}, {s("68:1:1:1"), s("2.1")}, {s("68:1:1:2"), s("9.9")}, {s("68:1:1:3"), s("9.9")},
          {s("68:1:1:4"), s("7")}, {s("68:1:1:5"), {}}},
         {{kNo, "CadastralNo2"}, {code, "CodeCalcVRI"}},
         {s("Столбец \"Код расчета вида исп.\": код не указан, участки сохранены без сегмента (строк: 1)"),
          s("Столбец \"Код расчета вида исп.\": код \"7\" отсутствует в таблице сегментов, участки сохранены без "
            "сегмента (строк: 1)"),
          s("Столбец \"Код расчета вида исп.\": код \"9.9\" отсутствует в таблице сегментов, участки сохранены без "
            "сегмента (строк: 2)"),
          s("Сохранено строк: 5, пропущено строк: 0, обновлено участков: 0, добавлено участков: 5, сохранено без "
            "сегмента: 4")},
         "SELECT CadastralNo2, SegmentID FROM Parcels ORDER BY ID",
         {"68:1:1:1|1", "68:1:1:2|∅", "68:1:1:3|∅", "68:1:1:4|∅", "68:1:1:5|∅"}},
        {"a plot of another region",
         {{kNo, kladr}, {s("68:1:1:1"), s("6800100000000")}, {s("34:1:1:2"), s("3400100000000")}},
         {{kNo, "CadastralNo2"}, {kladr, "KLADR"}},
         {s("Строка 3 пропущена, cтолбец \"КЛАДР\": код КЛАДР (3400100000000) не относится к региону проекта (68)"),
          s("Сохранено строк: 1, пропущено строк: 1, обновлено участков: 0, добавлено участков: 1")},
         "SELECT CadastralNo2, KLADR FROM Parcels ORDER BY ID",
         {"68:1:1:1|6800100000000"}},
        {"the same number twice in the sheet",
         {{kNo, s("Наименование")}, {s("68:1:1:1"), s("первая")}, {s("68:1:1:2"), s("другой")},
          {s("68:01:0000001:0001"), s("вторая")}},
         {{kNo, "CadastralNo2"}, {QStringLiteral("Наименование"), "Name"}},
         {s("Строка 4: кадастровый номер 68:01:0000001:0001 уже загружен из строки 2, данные участка заменены "
            "данными этой строки"),
          s("Сохранено строк: 3, пропущено строк: 0, обновлено участков: 0, добавлено участков: 2")},
         "SELECT CadastralNo, Name FROM Parcels ORDER BY ID",
         {s("68:01:0000001:0001|вторая"), s("68:01:0000001:0002|другой")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportDb d;
        d.db.exec(QStringLiteral("DELETE FROM ProjectData2 WHERE VarName = 'KLADR';"
                                 "INSERT INTO ProjectData2 (VarName, VarValue) VALUES ('KLADR', '6800000000000');"
                                 "INSERT INTO Segments (NameVRI, CodeCalcVRI) VALUES ('Жилая', '2.1')"));
        Recorder rec;
        velm::excel::ImportJob job;
        const auto out = d.load(Parcels, c.rows, c.pairs, &rec);
        ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        EXPECT_EQ(rec.lines + QStringList{velm::excel::EndOfLoadLine(job, out)}, c.lines);
        EXPECT_EQ(d.rows(QString::fromUtf8(c.stored)), c.values);
    }
}

// Every kind of value a row carries is stored with its type and exactly its value, whether the
// plot is appended to an empty table or found and updated: texts with Cyrillic, a text cut to
// its column, a blank cell (NULL), whole numbers, reals, numbers given as text, a date.
TEST(ParcelsLoader, EveryKindOfValueIsStoredWithItsType) {
    const std::vector<std::pair<QString, QString>> pairs = {
        {kNo, QStringLiteral("CadastralNo2")},       {s("Наименование"), QStringLiteral("Name")},
        {s("Использование"), QStringLiteral("Utilization")}, {s("Категория"), QStringLiteral("Category")},
        {s("Площадь"), QStringLiteral("Area")},      {s("Внутренняя площадь"), QStringLiteral("InnerArea")},
        {s("Вид расчета"), QStringLiteral("CalcNo")}, {s("КЛАДР"), QStringLiteral("KLADR")},
        {s("Дата"), QStringLiteral("DateRecord")},   {s("Прочее"), QStringLiteral("Other")},
        {s("Названия"), QStringLiteral("InnerNames")},
    };
    Rows rows = {{}};
    for (const auto& [header, field] : pairs) rows[0].push_back(header);
    rows.push_back({s("61:44:12345:7"), s("  Участок «Заря» №1 "), s("Пашня-длинное-значение"), 3, 1500.25, s("1 234,5"),
                    2, s("61044001000"), s("15.03.2024"), s("   "), s("Ёлки, ели")});
    rows.push_back({s("61:44:12345:8"), s("ИЖС"), {}, s("12"), s("2 000"), {}, s("3"), 6104400100000.0, 45366, {}, {}});
    const char* const sql =
        "SELECT quote(CadastralNo), quote(CadastralNo2), quote(Name), quote(Utilization), quote(Category), quote(Area), "
        "quote(InnerArea), quote(CalcNo), quote(KLADR), quote(DateRecord), quote(Other), quote(InnerNames) "
        "FROM Parcels ORDER BY ID";
    const QStringList expected = {
        s("'61:44:0012345:0007'|'61:44:12345:7'|'Участок «Заря» №1'|'Пашня-длинное-'|3|1500.25|1234.5|2|"
          "'6104400000000'|'2024-03-15'|NULL|'Ёлки, ели'"),
        s("'61:44:0012345:0008'|'61:44:12345:8'|'ИЖС'|NULL|12|2000.0|0.0|3|'6104400000000'|'2024-03-15'|NULL|"),
    };
    for (const bool storedBefore : {false, true}) {
        SCOPED_TRACE(storedBefore ? "plots found and updated" : "plots appended to an empty table");
        ImportDb d;
        if (storedBefore) {
            d.addParcel(s("61:44:0012345:0007"), 2);
            d.addParcel(s("61:44:0012345:0008"), 3);
            d.db.exec(QStringLiteral("UPDATE Parcels SET InnerNames = 'прежние', Other = 'прежнее'"));
        }
        Recorder rec;
        const auto out = d.load(Parcels, rows, pairs, &rec);
        ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        EXPECT_EQ(out.storedRows, 2);
        EXPECT_EQ(rec.lines, QStringList{});
        QStringList want = expected;
        // A found plot keeps its numbers as stored, and a long text left empty.
        if (storedBefore) {
            want[0].replace(s("'61:44:12345:7'"), s("'61:44:0012345:0007'"));
            want[1].replace(s("'61:44:12345:8'"), s("'61:44:0012345:0008'"));
        }
        want[1] += storedBefore ? s("'прежние'") : s("NULL");
        EXPECT_EQ(d.rows(QString::fromUtf8(sql)), want);
    }
}

// A calculation type the cell does not give (another number, a text, an empty cell) leaves the plot
// with the type it has; the plot's other cells are stored and the note names the number read, or
// quotes the cell as written when it is no whole number.
TEST(ParcelsLoader, ACellThatNamesNoTypeKeepsThePlotsType) {
    struct Case {
        QVariant type;
        const char* note;
    };
    const Case cases[] = {{0, "(0)"},          {9, "(9)"},           {-3, "(-3)"},
                          {s("abc"), "\"abc\""}, {s("12"), "(12)"},     {QVariant(), "\"\""},
                          {2.5, "\"2.5\""},     {s("2,5 вид"), "\"2,5 вид\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toString().toStdString());
        ImportDb d;
        const qint64 id = d.addParcel(QStringLiteral("61:44:0000001:0001"), 4);
        Recorder rec;
        const Rows rows = {{kNo, s("Вид"), s("Наименование")}, {s("61:44:1:1"), c.type, s("Сад")}};
        const auto out = d.load(Parcels, rows, {{kNo, "CadastralNo2"}, {"Вид", "CalcNo"}, {"Наименование", "Name"}}, &rec);
        EXPECT_EQ(out.storedRows, 1);
        EXPECT_EQ(rec.lines, QStringList{s("Строка 2: неверный номер вида расчета ") + s(c.note)});
        EXPECT_EQ(d.rows(QStringLiteral("SELECT CalcNo, Name FROM Parcels WHERE ID = %1").arg(id)), QStringList{s("4|Сад")});
        EXPECT_EQ(d.rows("SELECT ParcelID FROM Type4"), QStringList{QString::number(id)});
    }
}

// The stored results a load makes stale (here the type-3 values, which the user agreed to lose)
// go with the load's first change, in its transaction, and only with one: a load that stores no
// row and deletes nothing, or is stopped before its first row, keeps them.
TEST(ParcelsLoader, StaleResultsGoWithTheLoadsFirstChangeOnly) {
    struct Case {
        const char* name;
        Rows rows;
        bool deleteOld;
        bool cancelled;
        int stored;
        bool dropped;
    };
    const Case cases[] = {
        {"a row stored", {{kNo}, {s("61:44:9:9")}}, false, false, 1, true},
        {"every row refused", {{kNo}, {s("61:44:9")}, {s("")}}, false, false, 0, false},
        {"stopped before the first row", {{kNo}, {s("61:44:9:9")}}, false, true, 0, false},
        {"the delete before loading, every row refused", {{kNo}, {s("61:44:9")}}, true, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportDb d;
        const qint64 valued = d.addParcel(QStringLiteral("61:45:0000001:0001"), 3, QStringLiteral("6100000200000"));
        d.addParcel(QStringLiteral("61:44:0000001:0001"), 2, QStringLiteral("6100000100000"));
        d.db.exec(QStringLiteral("UPDATE Parcels SET SCCost = 12.5, Cost = 125 WHERE ID = ?"), {valued});
        velm::excel::ImportJob job = d.jobFor(Parcels, c.rows, {{kNo, QStringLiteral("CadastralNo2")}});
        job.deleteOld = c.deleteOld;
        job.kladrCode = QStringLiteral("6100000100000");
        job.kladrPattern = QStringLiteral("61000001%");
        job.dropWithFirstChange = {QStringLiteral("UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE CalcNo = 3")};
        Recorder recorder;
        std::atomic<bool> cancel{c.cancelled};
        recorder.cancel = &cancel;
        const velm::excel::ImportOutcome out = d.run(job, recorder);
        EXPECT_EQ(out.storedRows, c.stored);
        EXPECT_EQ(out.staleResultsDropped, c.dropped);
        EXPECT_EQ(d.rows("SELECT SCCost, Cost FROM Parcels WHERE CalcNo = 3"),
                  QStringList{c.dropped ? QStringLiteral("∅|∅") : QStringLiteral("12.5|125")});
    }
}
