// Loaders that find plots of a calculation type by cadastral number (kinds 5, 6, 11, 12-17) and
// the analogs (kind 7).
#include "ImportTestSupport.h"
#include <gtest/gtest.h>

using namespace importtest;
namespace kind = velm::excel::ImportKind;

namespace {
// Decodes a UTF-8 literal, so that the Cyrillic headers, cells and protocol lines compare equal to
// the QStrings the loaders produce.
QString s(const char* t) { return QString::fromUtf8(t); }
// Header of the cadastral-number column. The protocol quotes it back as column "КН" when a number
// is refused.
const QString kNo = QStringLiteral("КН");

// Gives `table` the factor columns FF1, VID2 and FI2, and seeds factor 1 as numeric and factor 2
// as a list of values. Value 12 repeats the text 'асфальт' under factor 1, so a lookup that
// ignored the factor would pick the wrong row.
void addFactorColumns(ImportDb& d, const char* table) {
    d.db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN FF1 DOUBLE; ALTER TABLE %1 ADD COLUMN VID2 INTEGER; "
                             "ALTER TABLE %1 ADD COLUMN FI2 INTEGER")
                  .arg(QLatin1String(table)));
    // OR IGNORE lets a test call this for both Type3 and Analogs on one database without the
    // second call failing on the existing IDs.
    d.db.exec(s("INSERT OR IGNORE INTO Factors (ID, Name, Numeric) VALUES (1, 'Удалённость', 1), (2, 'Покрытие', 0);"
                "INSERT OR IGNORE INTO FQValues (ID, FactorID, FValue, FCode) VALUES "
                "(10, 2, 'асфальт', 3), (11, 2, 'грунт', 1), (12, 1, 'асфальт', 9)"));
}
}  // namespace

// One good row among five. Sheet row 2 normalizes "61:44:1:1" to 61:44:0000001:0001, trims and
// case-folds "  АСФАЛЬТ ", and reads "55,5" with a decimal comma. Rows 3-6 are refused in turn:
// the plot has the wrong type, "бетон" is not a value of the factor, "3 км" is not a number, and
// "61:44:1" is incomplete.
TEST(Type3FactorsLoader, FactorValuesAndPlotFigures) {
    ImportDb d;
    addFactorColumns(d, "Type3");
    const qint64 a = d.addParcel(QStringLiteral("61:44:0000001:0001"), 3);
    d.addParcel(QStringLiteral("61:44:0000001:0002"), 2);
    // Preset values make it visible what the load overwrites and what an empty cell leaves alone.
    d.db.exec(QStringLiteral("UPDATE Type3 SET FF1 = 7, VID2 = 11, FI2 = 1"));
    // Cost is preset to show that writing SCCost leaves Cost untouched.
    d.db.exec(QStringLiteral("UPDATE Parcels SET Cost = 1000"));
    const Rows rows = {{kNo, s("Удалённость"), s("Покрытие"), s("УПКС")},
                       {s("61:44:1:1"), {}, s("  АСФАЛЬТ "), s("55,5")},
                       {s("61:44:1:2"), 3, s("асфальт"), {}},
                       {s("61:44:1:1"), 3, s("бетон"), {}},
                       {s("61:44:1:1"), s("3 км"), s("грунт"), {}},
                       {s("61:44:1"), 3, s("грунт"), {}}};
    Recorder rec;
    const auto out = d.load(kind::Type3Factors, rows,
                            {{kNo, "CadastralNo"}, {"Удалённость", "FF1"}, {"Покрытие", "VID2"}, {"УПКС", "SCCost"}},
                            &rec);
    EXPECT_EQ(out.storedRows, 1);
    EXPECT_EQ(rec.lines,
              (QStringList{
                  s("Строка 3 пропущена: участок с кадастровым номером 61:44:0000001:0002 не относится к виду "
                    "расчета №3 (вид расчета участка: №2)"),
                  s("Строка 4 пропущена. Фактор \"Покрытие\" содержит недопустимое значение"),
                  s("Строка 5 пропущена, cтолбец \"Удалённость\": содержит неверные данные \"3 км\""),
                  s("Строка 6 пропущена, cтолбец \"КН\": содержит неверный кадастровый номер")}));
    // FF1 keeps 7 because its cell was empty. VID2 takes the FQValues ID 10 of 'асфальт' under
    // factor 2, not 12. FI2 takes that value's code, 3.
    EXPECT_EQ(d.rows("SELECT ParcelID, FF1, VID2, FI2 FROM Type3"), QStringList{QStringLiteral("%1|7|10|3").arg(a)});
    // Only the plot that was stored gets SCCost 55.5; the type-2 plot's SCCost stays NULL, shown
    // as ∅.
    EXPECT_EQ(d.rows("SELECT SCCost, Cost FROM Parcels ORDER BY ID"), (QStringList{"55.5|1000", "∅|1000"}));
}

// A mapped field that the table lacks ends the load as a program error before any sheet row is
// read, so nothing is stored and no row-level lines appear.
TEST(Type3FactorsLoader, UnknownFieldEndsTheLoadBeforeAnyRow) {
    ImportDb d;
    d.addParcel(QStringLiteral("61:44:0000001:0001"), 3);
    const Rows rows = {{kNo, s("X")}, {s("61:44:1:1"), 1}};
    Recorder rec;
    const auto out = d.load(kind::Type3Factors, rows, {{kNo, "CadastralNo"}, {"X", "FF99"}}, &rec);
    EXPECT_EQ(out.storedRows, 0);
    EXPECT_EQ(rec.lines,
              QStringList{s("Загрузка прервана: Программная ошибка при работе с названием поля фактора: FF99")});
}

// Maps sheet columns onto Type2 fields. "№ 15" replaces DocNo, the empty Оценщик cell keeps
// 'Иванов', and "01.02.2023" is read as day.month.year and stored as 2023-02-01.
TEST(Type2ByMappingLoader, EmptyCellsLeaveFields) {
    ImportDb d;
    d.addParcel(QStringLiteral("61:44:0000001:0001"), 2);
    d.db.exec(QStringLiteral("UPDATE Type2 SET DocNo = 'старый', AppraisersFIO = 'Иванов'"));
    const Rows rows = {{kNo, s("Номер"), s("Оценщик"), s("Дата")}, {s("61:44:1:1"), s("№ 15"), {}, s("01.02.2023")}};
    const auto out = d.load(kind::Type2ByMapping, rows,
                            {{kNo, "CadastralNo"}, {"Номер", "DocNo"}, {"Оценщик", "AppraisersFIO"}, {"Дата", "DocDate"}});
    EXPECT_EQ(out.storedRows, 1);
    EXPECT_EQ(d.rows("SELECT DocNo, AppraisersFIO, DocDate FROM Type2"), QStringList{s("№ 15|Иванов|2023-02-01")});
}

// Plots of type 1 are tied to land users (Zors) by name, looked up only among users with the
// plot's KLADR. Plot a finds the existing Zor 1 and overwrites its CalcCor 'А' with 'Б'. Plot b's
// KLADR has no such user, so Zor 2 is created with that KLADR and an empty correction.
TEST(Type1LinksLoader, LinksPlotsToLandUsersByNameWithinTheirAddress) {
    ImportDb d;
    // The third argument is the plot's KLADR, which scopes the land-user lookup.
    const qint64 a = d.addParcel(QStringLiteral("34:05:0000012:0007"), 1, QStringLiteral("3400000100000"));
    const qint64 b = d.addParcel(QStringLiteral("34:05:0000012:0008"), 1, QStringLiteral("3400000200000"));
    d.addParcel(QStringLiteral("34:05:0000012:0009"), 2, QStringLiteral("3400000200000"));
    d.db.exec(s("INSERT INTO Zors (Name, KLADR, CalcCor) VALUES ('Колхоз Мир', '3400000100000', 'А')"));
    // Sheet row 4 holds a block number without a plot part. It yields two protocol lines for one
    // row: the number is invalid, and it names no plot.
    const Rows rows = {{kNo, s("Хозяйство"), s("Поправка")},
                       {s("34:5:12:7"), s("Колхоз Мир"), s("Б")},
                       {s("34:5:12:8"), s("Колхоз Мир"), {}},
                       {s("34:05:0000012"), s("Колхоз Мир"), {}},
                       {s("34:5:12:9"), s("Колхоз Мир"), {}},
                       {s("34:5:12:7"), {}, {}}};
    Recorder rec;
    const auto out = d.load(kind::Type1Links, rows, {{kNo, "CadastralNo"}, {"Хозяйство", "ZorName"}, {"Поправка", "CalcCor"}},
                            &rec);
    // Only sheet rows 2 and 3 link a plot. Rows 4-6 fail on the number, on the plot's type and on
    // the empty name.
    EXPECT_EQ(out.storedRows, 2);
    EXPECT_EQ(rec.lines, (QStringList{s("Строка 4 пропущена, cтолбец \"КН\": содержит неверный кадастровый номер"),
                                      s("Строка 4 пропущена, cтолбец \"КН\": содержит отсутствующий кадастровый номер"),
                                      s("Строка 5 пропущена: участок с кадастровым номером 34:05:0000012:0009 не "
                                        "относится к виду расчета №1 (вид расчета участка: №2)"),
                                      s("Строка 6 пропущена, cтолбец \"Хозяйство\": нет данных")}));
    EXPECT_EQ(d.rows("SELECT ID, Name, KLADR, CalcCor FROM Zors ORDER BY ID"),
              (QStringList{s("1|Колхоз Мир|3400000100000|Б"), s("2|Колхоз Мир|3400000200000|∅")}));
    EXPECT_EQ(d.rows("SELECT ParcelID, ZorID FROM Type1 ORDER BY ParcelID"),
              (QStringList{QStringLiteral("%1|1").arg(a), QStringLiteral("%1|2").arg(b)}));

    // Without a correction column the land users keep their correction codes.
    const Rows again = {{kNo, s("Хозяйство")}, {s("34:5:12:7"), s("Колхоз Мир")}};
    // A second load whose mapping has no correction column must leave Zor 1's CalcCor as the first
    // load set it.
    d.load(kind::Type1Links, again, {{kNo, "CadastralNo"}, {"Хозяйство", "ZorName"}});
    EXPECT_EQ(d.rows("SELECT CalcCor FROM Zors WHERE ID = 1"), QStringList{s("Б")});
}

// For each of kinds 12, 14, 15 and 16, the cost figures go to the plot and an optional field goes
// to the plot's row in its type table. "150 000,5" drops the space separator and reads the decimal
// comma as a point.
TEST(TypeCostsLoader, FiguresGoToTheParcelWithTheTypeRowInOneStep) {
    struct Case {
        int kind;
        int type;
        const char* costField;
        // Null when the type table gets no mapped column (type 6), and then the extra sheet column
        // is not added.
        const char* rowField;  // a column of the type table
        const char* rowValue;
        const char* stored;    // rowField as stored
    };
    const Case cases[] = {
        {kind::Type2Costs, 2, "Cost2", "DocNo", "Отчёт 7", "Отчёт 7"},
        {kind::Type4Costs, 4, "Cost2", "Note", "прим.", "прим."},
        {kind::Type5Costs, 5, "Cost2", "CalcNote", "по соседям", "по соседям"},
        {kind::Type6Costs, 6, "Cost2", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ImportDb d;
        const qint64 id = d.addParcel(QStringLiteral("61:44:0000001:0001"), c.type);
        // The second plot always has a different type: 4 when the tested type is 2, otherwise 2.
        // Its row is refused with both types named.
        d.addParcel(QStringLiteral("61:44:0000001:0002"), c.type == 2 ? 4 : 2);
        // Servitut 5 is preset. The expected plot row shows that a sheet cell of 0 leaves the
        // stored 5.
        d.db.exec(QStringLiteral("UPDATE Parcels SET Servitut = 5, Cost = 10"));
        Rows rows = {{kNo, s("Стоимость"), s("УПКС"), s("Обременение")},
                     {s("61:44:1:1"), s("150 000,5"), s("12,5"), 0},
                     {s("61:44:1:2"), 1, 1, 1},
                     {s("61:44:1:1"), s("много"), 1, 1}};
        std::vector<std::pair<QString, QString>> pairs = {{kNo, "CadastralNo"},
                                                          {"Стоимость", QString::fromLatin1(c.costField)},
                                                          {"УПКС", "SCCost2"},
                                                          {"Обременение", "Servitut"}};
        // Adds the same value to every data row, so the refused rows carry it too. Only the stored
        // row may reach the type table.
        if (c.rowField) {
            rows[0].push_back(s("Поле"));
            rows[1].push_back(s(c.rowValue));
            rows[2].push_back(s(c.rowValue));
            rows[3].push_back(s(c.rowValue));
            pairs.push_back({s("Поле"), QString::fromLatin1(c.rowField)});
        }
        Recorder rec;
        const auto out = d.load(c.kind, rows, pairs, &rec);
        EXPECT_EQ(out.storedRows, 1) << c.kind;
        EXPECT_EQ(rec.lines, (QStringList{QStringLiteral("Строка 3 пропущена: участок с кадастровым номером "
                                                         "61:44:0000001:0002 не относится к виду расчета №%1 (вид "
                                                         "расчета участка: №%2)")
                                              .arg(c.type)
                                              .arg(c.type == 2 ? 4 : 2),
                                          s("Строка 4 пропущена, cтолбец \"Стоимость\": содержит неверные данные \"много\"")}))
            << c.kind;
        // Cost2 and SCCost2 land in the plot's Cost and SCCost: 150000.5 and 12.5.
        EXPECT_EQ(d.rows(QStringLiteral("SELECT Cost, SCCost, Servitut FROM Parcels WHERE ID = %1").arg(id)),
                  QStringList{"150000.5|12.5|5"})
            << c.kind;
        if (c.rowField)
            EXPECT_EQ(d.rows(QStringLiteral("SELECT %1 FROM Type%2").arg(QLatin1String(c.rowField)).arg(c.type)),
                      QStringList{s(c.stored)})
                << c.kind;
    }
}

// A date that parses by form but names no day (31 February) is refused as an unknown error. The
// next row is still stored.
TEST(TypeCostsLoader, AnImpossibleDateSkipsTheRowAsAnUnknownError) {
    struct Case { int kind; int type; };
    for (const Case c : {Case{kind::Type2Costs, 2}, Case{kind::Type4Costs, 4}}) {
        SCOPED_TRACE(c.kind);
        ImportDb d;
        d.addParcel(QStringLiteral("61:44:0000001:0001"), c.type);
        d.addParcel(QStringLiteral("61:44:0000001:0002"), c.type);
        const Rows rows = {{kNo, s("Дата отчёта"), s("Номер")},
                           {s("61:44:1:1"), s("31.02.2024"), s("1-О")},
                           {s("61:44:1:2"), s("15.03.2024"), s("2-О")}};
        Recorder rec;
        const auto out = d.load(c.kind, rows, {{kNo, "CadastralNo"}, {"Дата отчёта", "DocDate"}, {"Номер", "DocNo"}}, &rec);
        EXPECT_EQ(rec.lines, QStringList{s("Строка 2 пропущена: неизвестная ошибка")});
        EXPECT_EQ(out.storedRows, 1);
        // The refused row's DocNo "1-О" sits in a column after the date. Its type row still holds
        // NULL (shown as "-"), so no part of that row was kept.
        EXPECT_EQ(d.rows(QStringLiteral("SELECT IFNULL(DocNo, '-') FROM Type%1 ORDER BY ParcelID").arg(c.type)),
                  (QStringList{s("-"), s("2-О")}))
            << "nothing of the skipped row is stored";
    }
}

// Type 7 derives Cost from CurCost. In sheet row 2, 1000 raised by 10 % gives 1100, and 1100 /
// Area 100 gives SCCost 11. In row 3 the percent cell is empty, so 1000 + 200 gives 1200,
// IndexPercent is stored as 0, and Area 0 leaves SCCost NULL instead of dividing by zero.
TEST(TypeCostsLoader, TypeSevenDerivesTheCostFromTheCostInForce) {
    ImportDb d;
    const qint64 a = d.addParcel(QStringLiteral("61:44:0000001:0001"), 7);
    const qint64 b = d.addParcel(QStringLiteral("61:44:0000001:0002"), 7);
    d.db.exec(QStringLiteral("UPDATE Parcels SET CurCost = 1000, Area = 100 WHERE ID = %1").arg(a));
    d.db.exec(QStringLiteral("UPDATE Parcels SET CurCost = 1000, Area = 0 WHERE ID = %1").arg(b));
    const Rows rows = {{kNo, s("Индекс"), s("Индекс, %")}, {s("61:44:1:1"), 200, 10}, {s("61:44:1:2"), 200, {}}};
    const auto out = d.load(kind::Type7Costs, rows, {{kNo, "CadastralNo"}, {"Индекс", "Index"}, {"Индекс, %", "IndexPercent"}});
    EXPECT_EQ(out.storedRows, 2);
    EXPECT_EQ(d.rows("SELECT p.Cost, p.SCCost, t.\"Index\", t.IndexPercent FROM Parcels p JOIN Type7 t ON t.ParcelID = p.ID "
                     "ORDER BY p.ID"),
              (QStringList{"1100|11|200|10", "1200|∅|200|0"}));
}

// An indexation that brings the value to 0 (−100 %, or minus the value in force in roubles) stores
// its row, but a value of 0 is never written: the plot keeps the value it had. The protocol says so
// in a line of its own and the end line counts such rows apart from the values stored.
TEST(TypeCostsLoader, TypeSevenIndexedToZeroIsSaidAndCountedApart) {
    // Each case drives the first plot's CurCost of 3000 to 0: by −100 % or by −3000 roubles.
    // `other` holds the second plot's result after +10, with SCCost as Cost / Area 100: 3300|33 by
    // percent, 3010|30.1 by roubles.
    const struct Case {
        const char* header;
        const char* field;
        double figure;
        const char* other;  // the plot indexed by 10 in the next row
    } cases[] = {{"Индексация (%)", "IndexPercent", -100, "3300|33"}, {"Индексация (руб.)", "Index", -3000, "3010|30.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ImportDb d;
        d.addParcel(QStringLiteral("61:44:0000001:0001"), 7);
        d.addParcel(QStringLiteral("61:44:0000001:0002"), 7);
        d.db.exec(QStringLiteral("UPDATE Parcels SET Cost = 1000, SCCost = 10, CurCost = 3000, Area = 100"));
        const Rows rows = {{kNo, s(c.header)}, {s("61:44:1:1"), c.figure}, {s("61:44:1:2"), 10}};
        Recorder rec;
        // A default job, used only to format the end line from the outcome.
        velm::excel::ImportJob job;
        const auto out = d.load(kind::Type7Costs, rows, {{kNo, "CadastralNo"}, {s(c.header), c.field}}, &rec);
        ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        EXPECT_EQ(rec.lines, QStringList{s("Строка 2, cтолбец \"%1\": вычисленное значение КС (руб.) 0 не записано, "
                                           "стоимость участка не изменена").arg(s(c.header))});
        // The row that came to 0 still counts as stored, although its plot's cost was not written.
        EXPECT_EQ(out.storedRows, 2);
        EXPECT_EQ(velm::excel::EndOfLoadLine(job, out),
                  s("Сохранено строк: 2, пропущено строк: 0, обновлено участков: 2, добавлено участков: 0, "
                    "сохранено без записи стоимости: 1"));
        // The zeroed plot keeps its Cost 1000 and SCCost 10.
        EXPECT_EQ(d.rows("SELECT Cost, SCCost FROM Parcels ORDER BY ID"), (QStringList{"1000|10", c.other}));
    }
}

// Analogs are matched by name, not by cadastral number. 'Аналог 1' is updated: Area 600, "Д"
// becomes Exclude 1, the empty FF1 cell keeps 2, and "Грунт" gives VID2 11 with code 1. 'Аналог 2'
// is added: "1 000" becomes 1000, "нет" becomes 0 and "2,5" becomes 2.5. Sheet rows 4-6 are
// refused for a missing name, an unknown factor value and a non-number area.
TEST(AnalogsLoader, AnalogsByNameWithTheirFactors) {
    ImportDb d;
    addFactorColumns(d, "Analogs");
    d.db.exec(s("INSERT INTO Analogs (Name, Area, FF1) VALUES ('Аналог 1', 5, 2)"));
    const Rows rows = {{s("Имя"), s("Площадь"), s("Исключить"), s("Удалённость"), s("Покрытие")},
                       {s("Аналог 1"), 600, s("Д"), {}, s("Грунт")},
                       {s("Аналог 2"), s("1 000"), s("нет"), s("2,5"), s("асфальт")},
                       {{}, 1, {}, {}, {}},
                       {s("Аналог 3"), 1, {}, {}, s("щебень")},
                       {s("Аналог 4"), s("?"), {}, {}, s("грунт")}};
    Recorder rec;
    const auto out = d.load(kind::Analogs, rows,
                            {{"Имя", "Name"}, {"Площадь", "Area"}, {"Исключить", "Exclude"}, {"Удалённость", "FF1"},
                             {"Покрытие", "VID2"}},
                            &rec);
    EXPECT_EQ(out.storedRows, 2);
    EXPECT_EQ(rec.lines, (QStringList{s("Строка 4 пропущена: отсутствует имя участка"),
                                      s("Строка 5 пропущена. Фактор \"Покрытие\" содержит недопустимое значение"),
                                      s("Строка 6 пропущена, cтолбец \"Площадь\": содержит неверные данные \"?\"")}));
    EXPECT_EQ(d.rows("SELECT Name, Area, Exclude, FF1, VID2, FI2 FROM Analogs ORDER BY ID"),
              (QStringList{s("Аналог 1|600|1|2|11|1"), s("Аналог 2|1000|0|2.5|10|3")}));
}

// The value loads of types 2, 4, 5, 6 and 7: a plot the project holds under another calculation
// type is named as such (not as a number the project lacks), and the end line counts the rows.
TEST(TypeCostsLoader, APlotOfAnotherTypeIsNamedAndTheEndLineCountsEveryRow) {
    // Kind 10 + type selects each value load. Sheet row 3 names a plot of the other type; row 4
    // names a number that no plot has.
    for (const int type : {2, 4, 5, 6, 7}) {
        SCOPED_TRACE(type);
        ImportDb d;
        const int other = type == 2 ? 4 : 2;
        d.addParcel(QStringLiteral("61:44:0000001:0001"), type);
        d.addParcel(QStringLiteral("61:44:0000001:0002"), other);
        const Rows rows = {{kNo, s("УПКС")}, {s("61:44:1:1"), 10}, {s("61:44:1:2"), 20}, {s("61:44:1:3"), 30}};
        Recorder rec;
        velm::excel::ImportJob job;
        const auto out = d.load(10 + type, rows, {{kNo, "CadastralNo"}, {"УПКС", "SCCost"}}, &rec);
        ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        EXPECT_EQ(rec.lines,
                  (QStringList{QStringLiteral("Строка 3 пропущена: участок с кадастровым номером 61:44:0000001:0002 не "
                                              "относится к виду расчета №%1 (вид расчета участка: №%2)")
                                   .arg(type)
                                   .arg(other),
                               s("Строка 4 пропущена, cтолбец \"КН\": содержит отсутствующий кадастровый номер")}));
        // Sheet rows 3 and 4 are both counted as skipped, and only the type-matching plot is
        // updated.
        EXPECT_EQ(velm::excel::EndOfLoadLine(job, out),
                  s("Сохранено строк: 1, пропущено строк: 2, обновлено участков: 1, добавлено участков: 0"));
        EXPECT_EQ(d.rows("SELECT SCCost FROM Parcels ORDER BY ID"), (QStringList{"10", "∅"}));
    }
}

// The end line counts the plots a load wrote, not its rows: three rows that give two plots (one of
// them twice) updated two plots, whichever load wrote them.
TEST(PlotLoaders, TheEndLineCountsPlotsNotRows) {
    // Each entry is one load kind with its plots' type, its header, the cells after the number,
    // and its column mapping.
    struct Load {
        const char* what;
        int kind;
        int type;  // of the plots
        std::vector<QVariant> header;
        std::vector<QVariant> cells;  // after the number
        std::vector<std::pair<QString, QString>> pairs;
    };
    const QVariant value = s("Значение");
    const std::vector<Load> loads = {
        {"plots", kind::Parcels, 2, {kNo, s("Наименование")}, {s("Сад")}, {{kNo, "CadastralNo2"}, {"Наименование", "Name"}}},
        {"land-use links", kind::Type1Links, 1, {kNo, s("Хозяйство")}, {s("Колхоз Мир")},
         {{kNo, "CadastralNo"}, {"Хозяйство", "ZorName"}}},
        {"type-2 data", kind::Type2ByMapping, 2, {kNo, s("Номер")}, {s("№ 1")}, {{kNo, "CadastralNo"}, {"Номер", "DocNo"}}},
        {"type-3 factors", kind::Type3Factors, 3, {kNo, value}, {5}, {{kNo, "CadastralNo"}, {s("Значение"), "SCCost"}}},
    };
    std::vector<Load> all = loads;
    // The value loads of types 2, 4, 5, 6 and 7, each as kind 10 + type.
    for (const int type : {2, 4, 5, 6, 7})
        all.push_back({"type values", 10 + type, type, {kNo, value}, {5}, {{kNo, "CadastralNo"}, {s("Значение"), "SCCost"}}});
    for (const Load& load : all) {
        SCOPED_TRACE(QStringLiteral("%1, kind %2").arg(s(load.what)).arg(load.kind).toStdString());
        ImportDb d;
        // Both plots share one KLADR, so the land-use load resolves one user for both within that
        // address.
        const QString kladr = QStringLiteral("3400000100000");
        d.addParcel(QStringLiteral("34:05:0000012:0001"), load.type, kladr);
        d.addParcel(QStringLiteral("34:05:0000012:0002"), load.type, kladr);
        Rows rows = {load.header};
        // The third number is the full form of the first, so three rows touch two plots and the
        // end line must report 2 plots updated.
        for (const char* no : {"34:5:12:1", "34:5:12:2", "34:05:0000012:0001"}) {
            rows.push_back({s(no)});
            for (const QVariant& cell : load.cells) rows.back().push_back(cell);
        }
        Recorder rec;
        velm::excel::ImportJob job;
        const auto out = d.load(load.kind, rows, load.pairs, &rec);
        ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        EXPECT_EQ(velm::excel::EndOfLoadLine(job, out),
                  s("Сохранено строк: 3, пропущено строк: 0, обновлено участков: 2, добавлено участков: 0"));
    }
}

// A load that changes what the type-3 values were computed from (the plots' calculation types, the
// factors of the type-3 plots, the analogs) asks once, before its first change: "Нет" ends it with
// nothing changed, "Да" erases the values in its transaction, the plot the load takes out of type 3
// too; a load that changes nothing asks nothing and erases nothing.
TEST(Type3InputLoads, AskedBeforeTheFirstChangeNoKeepsAllYesTakesEveryValue) {
    // `asked` is how many times the confirmation callback ran. `stored` counts rows. `inputs` and
    // `values` are the expected results of the two queries below.
    struct Case {
        const char* name;
        int kind;
        Rows rows;
        std::vector<std::pair<QString, QString>> pairs;
        bool agree;
        int asked;
        int stored;          // rows stored (a row holding what is stored is, and changes nothing)
        const char* inputs;  // what the load may change, after it
        const char* values;  // the two plots' values, after it
    };
    // Yields "CalcNo list;FF1 list;analog count", e.g. "3,3;7,8;1" for the untouched setup.
    const QString inputs = s("SELECT (SELECT group_concat(CalcNo) FROM (SELECT CalcNo FROM Parcels ORDER BY ID)) || ';' || "
                             "(SELECT group_concat(CAST(FF1 AS INTEGER)) FROM (SELECT FF1 FROM Type3 ORDER BY ParcelID)) || ';' || "
                             "(SELECT COUNT(*) FROM Analogs)");
    const Rows types = {{kNo, s("Вид расчета")}, {s("61:44:1:1"), 3}, {s("61:44:1:2"), 2}};
    // Identical to the stored types, so this load changes nothing and must not ask.
    const Rows sameTypes = {{kNo, s("Вид расчета")}, {s("61:44:1:1"), 3}, {s("61:44:1:2"), 3}};
    const Rows factors = {{kNo, s("Удалённость")}, {s("61:44:1:1"), 7}, {s("61:44:1:2"), 9}};
    // FF1 of 7 and 8 match what is stored, so this load also changes nothing.
    const Rows sameFactors = {{kNo, s("Удалённость")}, {s("61:44:1:1"), 7}, {s("61:44:1:2"), 8}};
    const Rows analogs = {{s("Имя"), s("Площадь")}, {s("Аналог 2"), 100}};
    const std::vector<std::pair<QString, QString>> typePairs = {{kNo, "CadastralNo2"}, {s("Вид расчета"), "CalcNo"}};
    const std::vector<std::pair<QString, QString>> factorPairs = {{kNo, "CadastralNo"}, {s("Удалённость"), "FF1"}};
    const std::vector<std::pair<QString, QString>> analogPairs = {{s("Имя"), "Name"}, {s("Площадь"), "Area"}};
    const Case cases[] = {
        {"a plot taken out of type 3, yes", kind::Parcels, types, typePairs, true, 1, 2, "3,2;7;1", "∅|∅,∅|∅"},
        {"a plot taken out of type 3, no", kind::Parcels, types, typePairs, false, 1, 1, "3,3;7,8;1", "5|50,6|60"},
        {"the types as stored", kind::Parcels, sameTypes, typePairs, true, 0, 2, "3,3;7,8;1", "5|50,6|60"},
        {"a factor changed, yes", kind::Type3Factors, factors, factorPairs, true, 1, 2, "3,3;7,9;1", "∅|∅,∅|∅"},
        {"a factor changed, no", kind::Type3Factors, factors, factorPairs, false, 1, 1, "3,3;7,8;1", "5|50,6|60"},
        {"the factors as stored", kind::Type3Factors, sameFactors, factorPairs, true, 0, 2, "3,3;7,8;1", "5|50,6|60"},
        {"an analog added, yes", kind::Analogs, analogs, analogPairs, true, 1, 1, "3,3;7,8;2", "∅|∅,∅|∅"},
        {"an analog added, no", kind::Analogs, analogs, analogPairs, false, 1, 0, "3,3;7,8;1", "5|50,6|60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportDb d;
        addFactorColumns(d, "Type3");
        addFactorColumns(d, "Analogs");
        const qint64 a = d.addParcel(QStringLiteral("61:44:0000001:0001"), 3);
        const qint64 b = d.addParcel(QStringLiteral("61:44:0000001:0002"), 3);
        d.db.exec(QStringLiteral("UPDATE Type3 SET FF1 = 7 WHERE ParcelID = ?1"), {a});
        d.db.exec(QStringLiteral("UPDATE Type3 SET FF1 = 8 WHERE ParcelID = ?1"), {b});
        // With plot IDs 1 and 2, this gives SCCost|Cost of 5|50 and 6|60: the "values" expected
        // whenever nothing was erased.
        d.db.exec(QStringLiteral("UPDATE Parcels SET SCCost = 4 + ID, Cost = 10 * (4 + ID), Area = 10"));
        d.db.exec(s("INSERT INTO Analogs (Name, Area, SCCost) VALUES ('Аналог 1', 5, 100)"));
        velm::excel::ImportJob job = d.jobFor(c.kind, c.rows, c.pairs);
        // The statement filters on CalcNo = 3, so it must run before the first change. Otherwise
        // the plot that the load moves to type 2 would keep its values; the "yes" case expects
        // both plots erased.
        job.dropWithFirstChange = {QStringLiteral("UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE CalcNo = 3")};
        int asked = 0;
        // The answer the user would give. Answering no ends the load after the rows that changed
        // nothing: 1 row for types and factors, 0 for analogs.
        job.agreeToFirstChange = [&] {
            ++asked;
            return c.agree;
        };
        Recorder rec;
        const velm::excel::ImportOutcome out = d.run(job, rec);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(out.storedRows, c.stored) << rec.lines.join('\n').toStdString();
        // The values count as dropped only when the question was asked and agreed to.
        EXPECT_EQ(out.staleResultsDropped, c.agree && c.asked > 0);
        EXPECT_EQ(d.rows(inputs), QStringList{s(c.inputs)});
        // Renders each plot as SCCost|Cost, with ∅ for NULL, in ID order.
        EXPECT_EQ(d.rows("SELECT group_concat(v) FROM (SELECT COALESCE(CAST(SCCost AS INTEGER), '∅') || '|' || "
                         "COALESCE(CAST(Cost AS INTEGER), '∅') AS v "
                         "FROM Parcels ORDER BY ID)"),
                  QStringList{s(c.values)});
    }
}
