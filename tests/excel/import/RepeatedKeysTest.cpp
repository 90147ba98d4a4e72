// Every load that finds its target by a number or a code names both rows when a sheet gives the
// same one twice: the later row's values are kept, never the earlier's replaced without a word.
#include "ImportTestSupport.h"
#include <gtest/gtest.h>
#include <functional>

using namespace importtest;
namespace kind = velm::excel::ImportKind;

namespace {
// Builds a QString from a UTF-8 literal, so the Cyrillic headers, values and messages compare as
// text.
QString s(const char* t) { return QString::fromUtf8(t); }
const QString kNo = QStringLiteral("КН");
// The one protocol line every plot case expects. Row 2 may give the short form "61:44:1:1" while
// row 4 gives "61:44:0000001:0001", and the line still names the full number.
const QString kPlotAgain = s("Строка 4: кадастровый номер 61:44:0000001:0001 уже загружен из строки 2, данные участка "
                             "заменены данными этой строки");

// Adds the two plots in the order 0001 then 0002, so that "ORDER BY ID" lists the repeated key's
// plot first.
void plotOfType(ImportDb& d, int type) {
    d.addParcel(QStringLiteral("61:44:0000001:0001"), type, QStringLiteral("6100000100000"));
    d.addParcel(QStringLiteral("61:44:0000001:0002"), type, QStringLiteral("6100000100000"));
}
// Seeds every lookup the soil, cost and price loads resolve. The codes Ч-1 and Ч-2 share one soil,
// litology and suitability, and there is agrozone 1, the land user СПК Колос with its KLADR, and
// crops 1 and 2.
void soils(ImportDb& d) {
    d.db.exec(s("INSERT INTO Pochvy (ID, Name) VALUES (1, 'Чернозём'); INSERT INTO Litology (ID, Stroenie) VALUES (1, 'Суглинок');"
                "INSERT INTO PriznakiPrigodn (ID, Priznak) VALUES (1, 'Пригодна'); INSERT INTO AgroZones (No) VALUES (1);"
                "INSERT INTO RegPochvy (Code, PochvaID, LitologyID, PriznakPrigodnID) VALUES ('Ч-1', 1, 1, 1), ('Ч-2', 1, 1, 1);"
                "INSERT INTO Zors (Name, KLADR) VALUES ('СПК Колос', '6100000100000');"
                "INSERT INTO Vegetables (ID, Name) VALUES (1, 'Ячмень'), (2, 'Рожь')"));
}

// One keyed load: its data rows repeat the key of row 2 in row 4, and it states the single
// protocol line and the records it must leave.
struct Case {
    const char* what;
    int kind;
    std::function<void(ImportDb&)> setup;
    Rows rows;  // the key given in rows 2 and 4, another key in row 3
    std::vector<std::pair<QString, QString>> pairs;
    // The only line the recorder may hold after the load.
    QString line;
    const char* stored;  // SELECT of the kept values
    // The expected result of stored in the form d.rows gives it, columns joined by "|". In the
    // factor case "∅" stands where row 3 gave no unit.
    QStringList values;
};
}  // namespace

TEST(RepeatedKeys, EveryKeyedLoadNamesBothRows) {
    std::vector<Case> cases;
    // The kind of each plot-value load is 10 plus the plot type, so type 4 is loaded as kind 14.
    for (const int type : {2, 4, 5, 6, 7})
        cases.push_back({"the value of a plot", 10 + type, [type](ImportDb& d) { plotOfType(d, type); },
                         {{kNo, s("Поправка")}, {s("61:44:1:1"), 10}, {s("61:44:1:2"), 20}, {s("61:44:0000001:0001"), 30}},
                         {{kNo, "CadastralNo"}, {s("Поправка"), "Servitut"}},
                         kPlotAgain,
                         "SELECT Servitut FROM Parcels ORDER BY ID",
                         {"30", "20"}});
    // Here row 4 repeats row 2's short form exactly rather than its full form.
    cases.push_back({"the figures of a type-3 plot", kind::Type3Factors, [](ImportDb& d) { plotOfType(d, 3); },
                     {{kNo, s("Поправка")}, {s("61:44:1:1"), 10}, {s("61:44:1:2"), 20}, {s("61:44:1:1"), 30}},
                     {{kNo, "CadastralNo"}, {s("Поправка"), "Servitut"}},
                     kPlotAgain,
                     "SELECT Servitut FROM Parcels ORDER BY ID",
                     {"30", "20"}});
    cases.push_back({"the data of a type-2 plot", kind::Type2ByMapping, [](ImportDb& d) { plotOfType(d, 2); },
                     {{kNo, s("Номер")}, {s("61:44:1:1"), s("№ 1")}, {s("61:44:1:2"), s("№ 2")}, {s("61:44:1:1"), s("№ 3")}},
                     {{kNo, "CadastralNo"}, {s("Номер"), "DocNo"}},
                     kPlotAgain,
                     "SELECT DocNo FROM Type2 ORDER BY ParcelID",
                     {s("№ 3"), s("№ 2")}});
    cases.push_back({"the land user of a type-1 plot", kind::Type1Links, [](ImportDb& d) { plotOfType(d, 1); },
                     {{kNo, s("Хозяйство")}, {s("61:44:1:1"), s("Заря")}, {s("61:44:1:2"), s("Заря")}, {s("61:44:1:1"), s("Мир")}},
                     {{kNo, "CadastralNo"}, {s("Хозяйство"), "ZorName"}},
                     kPlotAgain,
                     "SELECT Zors.Name FROM Type1 JOIN Zors ON Zors.ID = Type1.ZorID ORDER BY ParcelID",
                     {s("Мир"), s("Заря")}});
    // No setup is needed: analogs, factors and plots are written into empty tables.
    cases.push_back({"an analog", kind::Analogs, {},
                     {{s("Имя"), s("Площадь")}, {s("Аналог 1"), 10}, {s("Аналог 2"), 20}, {s("Аналог 1"), 30}},
                     {{s("Имя"), "Name"}, {s("Площадь"), "Area"}},
                     s("Строка 4: объект-аналог \"Аналог 1\" уже загружен из строки 2, его данные заменены данными этой строки"),
                     "SELECT Name, Area FROM Analogs ORDER BY ID",
                     {s("Аналог 1|30"), s("Аналог 2|20")}});
    // Row 3 leaves the unit empty, and that empty value is kept.
    cases.push_back({"a factor", kind::Factors, {},
                     {{s("Фактор"), s("Единица")}, {s("Удалённость"), s("км")}, {s("Покрытие"), {}}, {s("Удалённость"), s("м")}},
                     {{s("Фактор"), "Name"}, {s("Единица"), "EdIzm"}},
                     s("Строка 4: фактор \"Удалённость\" уже загружен из строки 2, его данные заменены данными этой строки"),
                     "SELECT Name, EdIzm FROM Factors ORDER BY ID",
                     {s("Удалённость|м"), s("Покрытие|∅")}});
    // The key here is the soil code together with the land user and the agrozone. Only row 3
    // differs, by its code, so Ч-1 keeps row 4's area of 7 and Ч-2 keeps 6.
    cases.push_back({"a soil row of a land user", kind::ZorPochvy, soils,
                     {{s("Хозяйство"), s("КЛАДР"), s("Почва"), s("Зона"), s("Площадь")},
                      {s("СПК Колос"), s("6100000100000"), s("Ч-1"), 1, 5},
                      {s("СПК Колос"), s("6100000100000"), s("Ч-2"), 1, 6},
                      {s("СПК Колос"), s("6100000100000"), s("Ч-1"), 1, 7}},
                     {{s("Хозяйство"), "ZorsName"}, {s("КЛАДР"), "KLADR"}, {s("Почва"), "Code"}, {s("Зона"), "AgroZoneNo"},
                      {s("Площадь"), "Area"}},
                     s("Строка 4: почвенная разность \"Ч-1\" землепользования \"СПК Колос\" (агроподзона 1) уже загружена из "
                       "строки 2, ее данные заменены данными этой строки"),
                     "SELECT RegPochvaID, Area FROM ZorPochvy ORDER BY RegPochvaID",
                     {"1|7", "2|6"}});
    // Costs are keyed by soil code and agrozone. The stored value is reached through RegZP, one
    // link per soil variety.
    cases.push_back({"the costs of a soil variety", kind::RegZatraty, soils,
                     {{s("Код"), s("Зона"), s("ZV1")}, {s("Ч-1"), 1, 100}, {s("Ч-2"), 1, 200}, {s("Ч-1"), 1, 300}},
                     {{s("Код"), "Code"}, {s("Зона"), "AgroZoneNo"}, {s("ZV1"), "ZV1"}},
                     s("Строка 4: затраты почвы \"Ч-1\" агроподзоны 1 уже загружены из строки 2, они заменены данными этой "
                       "строки"),
                     "SELECT RegZP.RegPochvaID, RegZatraty.ZV1 FROM RegZP JOIN RegZatraty ON RegZatraty.ID = RegZP.RegZatratyID "
                     "ORDER BY RegZP.RegPochvaID",
                     {"1|300", "2|200"}});
    // Prices are keyed by agrozone and crop name, and rows are ordered by crop ID: Ячмень is 1 and
    // Рожь is 2.
    cases.push_back({"a crop price", kind::VegetableCosts, soils,
                     {{s("Зона"), s("Культура"), s("Цена")}, {1, s("Ячмень"), 100}, {1, s("Рожь"), 200}, {1, s("Ячмень"), 300}},
                     {{s("Зона"), "AgroZoneNo"}, {s("Культура"), "VegetableName"}, {s("Цена"), "CenaV"}},
                     s("Строка 4: цена культуры \"Ячмень\" агроподзоны 1 уже загружена из строки 2, ее данные заменены "
                       "данными этой строки"),
                     "SELECT VegetableID, CenaV FROM VegetableCosts ORDER BY VegetableID",
                     {"1|300", "2|200"}});
    // This load creates the plots itself from CadastralNo2, so the two spellings of one number
    // must meet as a single plot.
    cases.push_back({"a plot", kind::Parcels, {},
                     {{kNo, s("Площадь")}, {s("61:44:1:1"), 10}, {s("61:44:1:2"), 20}, {s("61:44:0000001:0001"), 30}},
                     {{kNo, "CadastralNo2"}, {s("Площадь"), "Area"}},
                     kPlotAgain,
                     "SELECT Area FROM Parcels ORDER BY ID",
                     {"30", "20"}});
    // Each case gets a fresh database and recorder, so earlier cases leave no records or lines
    // behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 (kind %2)").arg(QString::fromUtf8(c.what)).arg(c.kind).toStdString());
        ImportDb d;
        if (c.setup) c.setup(d);
        Recorder rec;
        const auto out = d.load(c.kind, c.rows, c.pairs, &rec);
        // A failure here ends the whole test, not only this case, because ASSERT returns from the
        // test body.
        ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        EXPECT_EQ(rec.lines, QStringList{c.line});
        // All three data rows count as stored, the repeat included, even though only two records
        // remain.
        EXPECT_EQ(out.storedRows, 3);
        // The SELECT text is plain ASCII, so Latin-1 decoding is enough for it.
        EXPECT_EQ(d.rows(QString::fromLatin1(c.stored)), c.values);
    }
}
