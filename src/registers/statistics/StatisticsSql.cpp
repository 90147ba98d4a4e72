/*
 * Builds the SQL text of the district caps. A temporary table holds one KLADR key range per
 * district, each with a mean. One UPDATE gives each plot of the capped use codes the mean of the
 * range holding its KLADR. A query counts those plots. The capped codes come from CappedUseCodes,
 * written into the text as a quoted list.
 */
#include "StatisticsSql.h"
#include "DistrictStatistics.h"
#include <QStringList>

namespace velm::registers {

namespace {

// Wraps each code in single quotes and joins them with ", ": {"1", "2"} gives "'1', '2'".
QString quotedList(const QStringList& codes) {
    QStringList quoted;
    for (const QString& code : codes) quoted << QLatin1Char('\'') + code + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

}  // namespace

QString CapsTableSql() {
    return QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS StatCaps (KeyFrom TEXT PRIMARY KEY, KeyTo TEXT, Mean REAL)");
}

QString CapsInsertSql() { return QStringLiteral("INSERT INTO temp.StatCaps (KeyFrom, KeyTo, Mean) VALUES (?1, ?2, ?3)"); }

QString CapsRewriteSql() {
    // The ranges of equally long codes never overlap: the last range starting at or before a
    // code is the only one that may hold it.
    const QString capped = QStringLiteral("SegmentID IN (SELECT ID FROM Segments WHERE CodeCalcVRI IN (%1))")
                               .arg(quotedList(CappedUseCodes()));
    // %1 occurs twice and arg fills both. The outer WHERE skips plots outside the capped codes
    // whose cap is already NULL, so they are not rewritten.
    return QStringLiteral(
               "UPDATE Parcels SET AvSCCost = CASE WHEN %1 THEN (SELECT Mean FROM temp.StatCaps "
               "WHERE KeyFrom <= Parcels.KLADR AND Parcels.KLADR < KeyTo ORDER BY KeyFrom DESC LIMIT 1) ELSE NULL END "
               "WHERE AvSCCost IS NOT NULL OR %1")
        .arg(capped);
}

QString CappedPlotsCountSql() {
    return QStringLiteral("SELECT COUNT(AvSCCost), COUNT(*) FROM Parcels WHERE SegmentID IN "
                          "(SELECT ID FROM Segments WHERE CodeCalcVRI IN (%1))")
        .arg(quotedList(CappedUseCodes()));
}

QString KeyRangeEnd(const QString& prefix) {
    if (prefix.isEmpty()) return QStringLiteral("\uffff");
    QString end = prefix;
    // Raising the last character by one ends the range: "5400" gives "5401", so [prefix, end)
    // holds every code that starts with the prefix.
    end[end.size() - 1] = QChar(end.at(end.size() - 1).unicode() + 1);
    return end;
}

}  // namespace velm::registers
