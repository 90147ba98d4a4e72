// Loading valuation factors (kind 19): by name whatever its letter case; new factors get their
// value columns.
#include "ImportTestSupport.h"
#include <gtest/gtest.h>

using namespace importtest;

namespace {
// Converts a UTF-8 literal, so the Cyrillic titles and values in this file reach Qt intact.
QString s(const char* t) { return QString::fromUtf8(t); }
}  // namespace

// Factor 1 already has an FF1 column in Type3 and Analogs, so it counts as having values. The
// lowercase 'удалённость' matches it by name, keeps its stored spelling, and updates unit, source
// and model flag, but its kind stays numeric and a line says so. New factor 2 is numeric and gets
// FF2; new factor 3 is not numeric and gets VID3 and FI3; factor 1 gets no VID1. The nameless row
// 4 is skipped.
TEST(FactorsLoader, UpdatesByNameAddsWithColumnsAndKeepsTheKindOfFactorsWithValues) {
    ImportDb d;
    d.db.exec(s("INSERT INTO Factors (ID, Name, Numeric, DataSource, Standart) VALUES (1, 'Удалённость', 1, 'База', 1);"
                "ALTER TABLE Type3 ADD COLUMN FF1 DOUBLE; ALTER TABLE Analogs ADD COLUMN FF1 DOUBLE"));
    // Sixty characters; the stored unit keeps only the first 50.
    const QString longUnit = QString(60, QChar(0x0436));
    const Rows rows = {{s("Фактор"), s("Количественный"), s("Единица"), s("Для модели")},
                       {s("удалённость"), s("Нет"), s("км"), s("ДА")},
                       {s("Покрытие дороги"), s("Да "), {}, s("да")},
                       {{}, s("Да"), s("м"), {}},
                       {s("Вид права"), s("д"), longUnit, s("1")}};
    Recorder rec;
    const auto out = d.load(velm::excel::ImportKind::Factors, rows,
                            {{"Фактор", "Name"}, {"Количественный", "Numeric"}, {"Единица", "EdIzm"}, {"Для модели", "Modeling"}},
                            &rec);
    EXPECT_EQ(out.storedRows, 3);
    EXPECT_EQ(rec.lines, (QStringList{s("Строка 2, cтолбец \"Количественный\": вид фактора не изменён, у него есть значения"),
                                      s("Строка 4 пропущена, cтолбец \"Фактор\": нет данных")}));
    EXPECT_EQ(d.rows("SELECT ID, Name, Numeric, DataSource, EdIzm, Standart, Modeling FROM Factors ORDER BY ID"),
              (QStringList{s("1|Удалённость|1|User|км|1|1"), s("2|Покрытие дороги|1|User|∅|0|1"),
                           s("3|Вид права|0|User|") + longUnit.left(50) + s("|0|0")}));
    for (const char* table : {"Type3", "Analogs"}) {
        const QStringList columns = d.db.columnNames(QLatin1String(table));
        EXPECT_TRUE(columns.contains("FF2")) << table;
        EXPECT_TRUE(columns.contains("VID3") && columns.contains("FI3")) << table;
        EXPECT_FALSE(columns.contains("VID1")) << table;
    }
}
