/*
 * Before any yield is calculated, these functions check that the method's reference data is filled
 * in. Every coefficient table must have rows, each priced crop needs a `Vegetables` record and
 * yield bands, `MSostav` needs clay bands, and each table read by record number must hold its keys
 * in order. Each check returns the first problem as a refusal message, or an empty string when
 * everything passes. MissingMethodTable runs the emptiness checks in a fixed order and ends with
 * RecordKeyMismatch, which skips tables that are absent or empty.
 */
#include "MethodTables.h"
#include "AgroReader.h"
#include "Crops.h"

namespace velm::agro {

namespace {

// The refusal names the table and what it lacks, with `\r\n` line breaks like the other messages.
QString Refusal(const QString& table, const QString& what) {
    return QStringLiteral("Не заполнена таблица коэффициентов методики %1 (%2)!!!\r\n"
                          "Расчет нормативной урожайности невозможен: заполните таблицу по методике.")
        .arg(table, what);
}

// Linear scan over all bands; true as soon as one band belongs to the crop.
bool HasBand(const AgroReference& ref, int crop) {
    for (const YieldBand& b : ref.bands)
        if (b.vegetableId == crop) return true;
    return false;
}

}  // namespace

// Coefficient tables come first, in CoefficientTables order, followed by the three fixed names,
// matching the order MissingMethodTable checks them.
QStringList MethodTableNames() {
    QStringList names;
    for (const CoefTableOrder& t : CoefficientTables()) names << QString::fromLatin1(t.name);
    names << QStringLiteral("Uravnenia") << QStringLiteral("MSostav") << QStringLiteral("Vegetables");
    return names;
}

QString MissingMethodTable(const AgroReference& ref) {
    for (const CoefTableOrder& t : CoefficientTables()) {
        const QString name = QString::fromLatin1(t.name);
        auto it = ref.tables.find(name);
        // A table missing from `ref.tables` is refused in the same way as one with no rows.
        if (it == ref.tables.end() || it->second.isEmpty()) return Refusal(name, QStringLiteral("нет записей"));
    }
    // For each crop, the `Vegetables` record is checked before its bands, so a crop lacking both
    // is reported as missing from `Vegetables`.
    for (int crop = 1; crop <= crop::PricedCrops; ++crop) {
        if (!ref.crop(crop))
            return Refusal(QStringLiteral("Vegetables"), QStringLiteral("нет культуры № %1").arg(crop));
        if (!HasBand(ref, crop))
            return Refusal(QStringLiteral("Uravnenia"), QStringLiteral("нет уравнений культуры № %1").arg(crop));
    }
    if (ref.clayBandK.empty()) return Refusal(QStringLiteral("MSostav"), QStringLiteral("нет записей"));
    // Reached only when every emptiness check has passed.
    return RecordKeyMismatch(ref);
}

// Built once, on the first call. `first` and `last` are inclusive: KoefK1 keys 10..80 require 71
// records.
const std::vector<RecordNumberTable>& RecordNumberTables() {
    static const std::vector<RecordNumberTable> tables = {
        {"KoefK1", "PercentG", 10, 80},
        {"KoefK2", "HeightG", 1, 160},
        {"KoefK3", "PercentGl", 1, 80},
        {"KoefK5", "VegetableID", 1, 13},
        {"KoefK11", "PercentG", 5, 9},
        {"T5_3", "PriznakDopID", 44, 47},
        {"T5_10", nullptr, 1, 6},
        {"T5_12", "LitologyID", 15, 20},
    };
    return tables;
}

QString RecordKeyMismatch(const AgroReference& ref) {
    for (const RecordNumberTable& t : RecordNumberTables()) {
        const QString name = QString::fromLatin1(t.name);
        const auto it = ref.tables.find(name);
        if (it == ref.tables.end() || it->second.isEmpty()) continue;
        const CoefTable& table = it->second;
        // For example, T5_3 with keys 44..47 must have exactly 4 records.
        const int records = t.last - t.first + 1;
        const QString head = QStringLiteral("Таблица коэффициентов методики %1 читается по номеру записи").arg(name);
        // A table with no key column is checked only by its record count. With 4 rows where 6 are
        // required, record 5 is reported missing; with 7 rows, record 7 is reported as extra.
        if (!t.key) {
            if (table.rowCount() == records) continue;
            const QString count = QStringLiteral("по методике записей %1, в таблице %2").arg(records).arg(table.rowCount());
            if (table.rowCount() < records)
                return QStringLiteral("%1: нет записи № %2 (%3)!!!").arg(head).arg(table.rowCount() + 1).arg(count);
            return QStringLiteral("%1: лишняя запись № %2 (%3)!!!").arg(head).arg(records + 1).arg(count);
        }
        const QString key = QString::fromLatin1(t.key);
        const int column = table.columnIndex(key);
        if (column < 0) return Refusal(name, QStringLiteral("нет столбца %1").arg(key));
        const QString range = QStringLiteral("ключи %1 должны идти от %2 до %3 без пропусков и повторов")
                                  .arg(key)
                                  .arg(t.first)
                                  .arg(t.last);
        // Row n must hold `first + n - 1`. A value below that (a repeat or out-of-order key), or
        // any row past the required count, is reported as extra. A value above it means a key was
        // skipped. Example for KoefK11 (5..9) with rows 5, 6, 8: at n = 3 the expected key is 7
        // and the row holds 8, so key 7 is reported missing.
        for (int n = 1; n <= table.rowCount(); ++n) {
            const double value = table.value(n - 1, key);
            const int expected = t.first + n - 1;
            if (n > records || value < expected)
                return QStringLiteral("%1: лишняя запись № %2 с ключом %3 = %4 (%5)!!!")
                    .arg(head)
                    .arg(n)
                    .arg(key, QString::number(value))
                    .arg(range);
            if (value > expected)
                return QStringLiteral("%1: нет записи с ключом %2 = %3 (%4)!!!").arg(head, key).arg(expected).arg(range);
        }
        // Every row matched but there are too few: the first key not present is `first +
        // rowCount`. Rows 5, 6, 7 of KoefK11 report key 8 missing.
        if (table.rowCount() < records)
            return QStringLiteral("%1: нет записи с ключом %2 = %3 (%4)!!!")
                .arg(head, key)
                .arg(t.first + table.rowCount())
                .arg(range);
    }
    return {};
}

QString MissingCoefficientRefusal(const QString& missing) {
    // Prefixes the general refusal text to the row-specific description.
    return QStringLiteral("Не хватает коэффициентов методики для расчета урожайности!!!\r\n") + missing;
}

}  // namespace velm::agro
