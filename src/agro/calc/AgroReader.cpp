/*
 * Loads from the project database everything the agronomic calculation reads: soil rows joined
 * with their variety, cost set and land-user name, the price matrix, and the reference tables.
 * BuildSoilRowsCondition turns a land user or an address code into a WHERE fragment with bound
 * values. ForEachSoilRow, ReadSoilRows and CountSoilRows append that fragment to their queries.
 * Each reader decodes result columns by fixed position, so every SELECT list must stay in step
 * with the loop that consumes it.
 */
#include "AgroReader.h"
#include "platform/SqlText.h"
#include "platform/db/Statement.h"
#include <QStringList>

namespace velm::agro {

using velm::db::Connection;
using velm::db::Statement;
using velm::db::quoteIdentifier;

namespace {

// Builds a column list such as numbered("VP", 1, 3, "ZorPochvy") = "ZorPochvy.VP1, ZorPochvy.VP2,
// ZorPochvy.VP3"; an empty range gives an empty string.
QString numbered(const QString& prefix, int from, int to, const QString& table) {
    QStringList cols;
    for (int i = from; i <= to; ++i) cols << table + QLatin1Char('.') + prefix + QString::number(i);
    return cols.join(QStringLiteral(", "));
}

// NULL cells read as 0, so a missing value and a stored zero look the same to later code.
double num(const Statement& s, int i) { return s.isNull(i) ? 0.0 : s.value(i).toDouble(); }
int whole(const Statement& s, int i) { return s.isNull(i) ? 0 : static_cast<int>(s.value(i).toLongLong()); }

// Reads every column of a coefficient table as doubles and keeps the database's column names, so
// values can be looked up by name.
CoefTable readCoefTable(const Connection& c, const QString& name, const QString& orderBy) {
    const QStringList columns = c.columnNames(name);
    QStringList order;
    for (const QString& col : orderBy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = col.trimmed();
        // Order columns the table lacks are dropped, with names matched case-insensitively.
        if (columns.contains(t, Qt::CaseInsensitive)) order << quoteIdentifier(t);
    }
    QStringList quoted;
    for (const QString& col : columns) quoted << quoteIdentifier(col);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(quoted.join(QStringLiteral(", ")), quoteIdentifier(name));
    // Without an ORDER BY, rows come in whatever order the database returns them.
    if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    CoefTable t(name, columns);
    Statement s = c.prepare(sql);
    while (s.step()) {
        std::vector<double> values(columns.size());
        for (int i = 0; i < columns.size(); ++i) values[i] = num(s, i);
        t.addRow(std::move(values));
    }
    return t;
}

}  // namespace

const std::vector<CoefTableOrder>& CoefficientTables() {
    // Built once, on the first call.
    static const std::vector<CoefTableOrder> tables = {
        {"KoefK1", "PercentG"},
        {"KoefK2", "HeightG"},
        {"KoefK3", "PercentGl"},
        {"KoefK5", "VegetableID"},
        {"KoefK6", "PochvaID, PriznakDopID"},
        {"KoefK11", "PercentG"},
        {"T5_1", ""},
        {"T5_2", ""},
        {"T5_3", "PriznakDopID"},
        {"T5_4_5_6", ""},
        {"T5_7", "PochvaID, LitologyID"},
        {"T5_8", "PochvaID"},
        {"T5_9", "VegetableID, PriznakDopID"},
        {"T5_10", "LitologyID, HeightGMin"},
        {"T5_11", "PriznakDopID, PriznakMelioratID"},
        {"T5_12", "LitologyID"},
        {"T5_13", "VegetableID, PriznakDopID"},
        {"T5_14", "PochvaID"},
        {"T5_15", "PochvaID, LitologyID"},
        {"T5_16", "PriznakDopID"},
        {"T5_17", "PochvaID, LitologyID"},
        {"T5_18", "PochvaID"},
    };
    return tables;
}

SoilRowsCondition BuildSoilRowsCondition(qint64 zorId, const QString& addressCode) {
    SoilRowsCondition cond;
    if (zorId > 0) {
        cond.sql = QStringLiteral(" = ?");
        cond.params << zorId;
    } else if (zorId == 0 && addressCode.size() == 13) {
        // A code whose characters 3..13 are all zeros, such as "7700000000000", selects every land
        // user with a non-zero id. A code such as "7701200000000" instead selects the land users
        // whose KLADR starts with "77012".
        const bool region = addressCode.mid(2).count(QLatin1Char('0')) == 11;
        if (region) {
            cond.sql = QStringLiteral(" <> 0");
        } else {
            cond.sql = QStringLiteral(" IN (SELECT ID FROM Zors WHERE KLADR LIKE ? ESCAPE '\\')");
            // The prefix goes through EscapeLike, paired with the ESCAPE '\\' clause, and the
            // appended '%' matches the rest of the code.
            cond.params << EscapeLike(addressCode.left(5)) + QLatin1Char('%');
        }
    } else {
        // Negative ids and codes of other lengths end here; the fragment is still valid SQL, and
        // `none` lets callers tell this case apart.
        cond.sql = QStringLiteral(" = 0");
        cond.none = true;
    }
    return cond;
}

std::vector<SoilRow> ReadSoilRows(const Connection& c, qint64 zorId, const QString& addressCode) {
    return ReadSoilRows(c, BuildSoilRowsCondition(zorId, addressCode));
}

std::vector<SoilRow> ReadSoilRows(const Connection& c, const SoilRowsCondition& cond) {
    std::vector<SoilRow> rows;
    ForEachSoilRow(c, cond, [&rows](SoilRow& r) {
        rows.push_back(std::move(r));
        return true;
    });
    return rows;
}

int CountSoilRows(const Connection& c, const SoilRowsCondition& cond) {
    Statement s = c.prepare(QStringLiteral("SELECT count(*) FROM ZorPochvy WHERE ZorPochvy.ZorID") + cond.sql);
    // Parameters bind 1-based, in the order of the ? marks in cond.sql.
    for (int i = 0; i < cond.params.size(); ++i) s.bind(i + 1, cond.params[i]);
    // A query that returns no row gives 0.
    return s.step() ? int(s.int64(0)) : 0;
}

void ForEachSoilRow(const Connection& c, const SoilRowsCondition& cond, const std::function<bool(SoilRow&)>& take) {
    // Column positions below follow this list.
    const QString sql =
        QStringLiteral("SELECT ZorPochvy.ZorID, ZorPochvy.RegPochvaID, ZorPochvy.AgroZoneNo, ZorPochvy.Area, "
                       "ZorPochvy.ZatratyID, ZorPochvy.CalcPrigodn, Zors.Name, "
                       "RegPochvy.Code, RegPochvy.Description, RegPochvy.PochvaID, RegPochvy.LitologyID, "
                       "RegPochvy.PriznakPrigodnID, RegPochvy.PercentG, RegPochvy.HeightG, RegPochvy.PercentGl, "
                       "RegPochvy.ZI, RegPochvy.ZO, ") +
        numbered(QStringLiteral("PriznID"), 1, 6, QStringLiteral("RegPochvy")) + QStringLiteral(", ") +
        numbered(QStringLiteral("VP"), 1, 14, QStringLiteral("ZorPochvy")) + QStringLiteral(", ") +
        numbered(QStringLiteral("ZV"), 1, 16, QStringLiteral("Zatraty")) + QStringLiteral(", ") +
        numbered(QStringLiteral("ZU"), 1, 16, QStringLiteral("Zatraty")) +
        QStringLiteral(", Zatraty.ID FROM ((ZorPochvy LEFT JOIN RegPochvy ON ZorPochvy.RegPochvaID = RegPochvy.ID)"
                       " LEFT JOIN Zatraty ON ZorPochvy.ZatratyID = Zatraty.ID)"
                       " LEFT JOIN Zors ON ZorPochvy.ZorID = Zors.ID"
                       " WHERE ZorPochvy.ZorID") +
        cond.sql + QStringLiteral(" ORDER BY RegPochvy.Code");
    Statement s = c.prepare(sql);
    for (int i = 0; i < cond.params.size(); ++i) s.bind(i + 1, cond.params[i]);
    while (s.step()) {
        SoilRow r;
        r.zorId = s.int64(0);
        r.regPochvaId = s.int64(1);
        r.agroZoneNo = whole(s, 2);
        r.area = num(s, 3);
        r.zatratyId = s.int64(4);
        r.calcPrigodn = whole(s, 5);
        r.zorName = s.text(6);
        r.code = s.text(7);
        r.description = s.text(8);
        r.pochvaId = whole(s, 9);
        r.litologyId = whole(s, 10);
        // A NULL suitability sign stays empty, and SoilRow's checks then read it as 1.
        if (!s.isNull(11)) r.priznakPrigodnId = whole(s, 11);
        r.percentG = num(s, 12);
        r.heightG = whole(s, 13);
        r.percentGl = whole(s, 14);
        r.zi = num(s, 15);
        r.zo = num(s, 16);
        // The numbered columns start at 17: PriznID1..6 at 17..22, VP1..14 at 23..36, ZV1..16 at
        // 37..52, ZU1..16 at 53..68, and Zatraty.ID at 69. The loop bounds below must match those
        // counts.
        int col = 17;
        for (int k = 0; k < 6; ++k) r.priznId[k] = whole(s, col++);
        for (int k = 1; k <= crop::BareFallow; ++k) r.vp[k] = num(s, col++);
        for (int k = 1; k <= crop::kCount; ++k) r.zv[k] = num(s, col++);
        for (int k = 1; k <= crop::kCount; ++k) r.zu[k] = num(s, col++);
        // Zatraty.ID is NULL only when the LEFT JOIN found no cost set; all zv and zu values then
        // read 0.
        r.hasCostSet = !s.isNull(col++);
        // r is rebuilt on each pass, so take may move from it.
        if (!take(r)) return;
    }
}

PriceMatrix ReadPriceMatrix(const Connection& c) {
    PriceMatrix m;
    Statement s = c.prepare(QStringLiteral(
        "SELECT AgroZoneNo, VegetableID, CenaV FROM VegetableCosts ORDER BY AgroZoneNo, VegetableID"));
    while (s.step()) m.set(whole(s, 0), whole(s, 1), num(s, 2));
    return m;
}

AgroReference ReadAgroReference(const Connection& c) {
    AgroReference ref;
    {
        // Columns: No, AP, G1T, MGP and Cena1T at 0..4, VK5..VK13 at 5..13, and VP1..VP14 at
        // 14..27.
        const QString sql = QStringLiteral("SELECT No, AP, G1T, MGP, Cena1T, ") +
                            numbered(QStringLiteral("VK"), 5, 13, QStringLiteral("AgroZones")) + QStringLiteral(", ") +
                            numbered(QStringLiteral("VP"), 1, 14, QStringLiteral("AgroZones")) +
                            QStringLiteral(" FROM AgroZones ORDER BY No");
        Statement s = c.prepare(sql);
        while (s.step()) {
            SubZone z;
            z.no = whole(s, 0);
            z.ap = num(s, 1);
            z.g1t = num(s, 2);
            z.mgp = num(s, 3);
            z.cena1t = num(s, 4);
            int col = 5;
            for (int k = 5; k <= 13; ++k) z.vk[k] = num(s, col++);
            for (int k = 1; k <= 14; ++k) z.vp[k] = num(s, col++);
            ref.subZones.push_back(z);
        }
    }
    {
        Statement s = c.prepare(QStringLiteral(
            "SELECT ID, Name, G8, G9, G10, G11, G17, G20, G22, G25, G31 FROM Vegetables ORDER BY ID"));
        while (s.step()) {
            CropRef v;
            v.id = whole(s, 0);
            v.name = s.text(1);
            // The pointers are listed in SELECT order, so one loop fills G8..G31 from columns
            // 2..10.
            double* g[] = {&v.g8, &v.g9, &v.g10, &v.g11, &v.g17, &v.g20, &v.g22, &v.g25, &v.g31};
            for (int i = 0; i < 9; ++i) *g[i] = num(s, 2 + i);
            ref.crops.push_back(v);
        }
    }
    {
        Statement s = c.prepare(QStringLiteral(
            "SELECT VegetableID, Ymin, Ymax, a1, b1, a2, b2, a3, b3 FROM Uravnenia ORDER BY VegetableID, Ymin"));
        while (s.step()) {
            YieldBand b;
            b.vegetableId = whole(s, 0);
            double* v[] = {&b.ymin, &b.ymax, &b.a1, &b.b1, &b.a2, &b.b2, &b.a3, &b.b3};
            for (int i = 0; i < 8; ++i) *v[i] = num(s, 1 + i);
            ref.bands.push_back(b);
        }
    }
    {
        Statement s = c.prepare(QStringLiteral("SELECT K FROM MSostav ORDER BY ID"));
        while (s.step()) ref.clayBandK.push_back(num(s, 0));
    }
    for (const CoefTableOrder& t : CoefficientTables()) {
        const QString name = QString::fromLatin1(t.name);
        // Missing tables are skipped instead of failing the load; AgroReference::table throws
        // CalcError when one is asked for later.
        if (c.tableExists(name)) ref.tables[name] = readCoefTable(c, name, QString::fromLatin1(t.orderBy));
    }
    ref.prices = ReadPriceMatrix(c);
    return ref;
}

}  // namespace velm::agro
