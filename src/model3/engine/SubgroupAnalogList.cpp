/*
 * Reads the Analogs table for the analog list and sorts it in place. ReadAnalogList first collects
 * the Analogs columns that map to a standard factor, with a code-to-text map for each qualitative
 * factor. It selects the fixed columns plus those factor columns under the subgroup's condition,
 * rewritten from Type3 to Analogs, and keeps rows by their position in cost order. SortAnalogRows
 * compares rows by a fixed column or a factor column, with qualitative factors compared by their
 * texts.
 */
#include "SubgroupAnalogList.h"
#include "FactorColumns.h"
#include "platform/db/Connection.h"
#include <cmath>

namespace velm::model3 {

QString AnalogListFactor::textOf(double code) const {
    // Rounds to the nearest code (2.7 gives 3, 2.4 gives 2); an unknown code gives an empty text.
    const auto it = texts.find(static_cast<int>(std::trunc(code + 0.5)));
    return it == texts.end() ? QString() : it->second;
}

namespace {

std::vector<AnalogListFactor> listFactors(const db::Connection& c) {
    std::vector<AnalogListFactor> factors;
    for (const QString& column : c.columnNames(QStringLiteral("Analogs"))) {
        const qint64 id = FactorIdOfColumn(column);
        // Skips columns that map to no factor ID and columns whose name starts with VID.
        if (id == 0 || column.startsWith(QLatin1String("VID"), Qt::CaseInsensitive)) continue;
        db::Statement st = c.prepare(QStringLiteral("SELECT Name, EdIzm, Numeric FROM Factors WHERE ID = ?1 AND Standart >= 1"));
        st.bind(1, id);
        // A factor without a Factors row with Standart >= 1 is left out.
        if (!st.step()) continue;
        AnalogListFactor f{id, column, st.int64(2) != 0, st.text(0), st.text(1), {}};
        if (!f.numeric) {
            db::Statement values = c.prepare(QStringLiteral("SELECT FCode, FValue FROM FQValues WHERE FactorID = ?1 ORDER BY FValue, FCode"));
            values.bind(1, id);
            while (values.step())
                if (!values.isNull(0)) f.texts.emplace(static_cast<int>(values.int64(0)), values.text(1));
        }
        factors.push_back(std::move(f));
    }
    return factors;
}

bool keep(int position, AnalogSelection selection) {
    // Positions count from 1: odd ones train, even ones control.
    if (selection == AnalogSelection::Training) return position % 2 == 1;
    if (selection == AnalogSelection::Control) return position % 2 == 0;
    return true;
}

}  // namespace

AnalogList ReadAnalogList(const db::Connection& c, const QString& condition, AnalogSelection selection) {
    AnalogList list;
    list.factors = listFactors(c);
    QString select = QStringLiteral("SELECT Analogs.ID, Analogs.Name, Analogs.CadastralNo, Analogs.Area, Analogs.Source, Analogs.PromoText, "
                                    "Analogs.SCCost, Analogs.Cost, Analogs.Category, Analogs.Elaboration, Analogs.Exclude");
    for (const AnalogListFactor& f : list.factors) select += QStringLiteral(", Analogs.") + db::quoteIdentifier(f.column);
    QString where = condition;
    where.replace(QStringLiteral("Type3."), QStringLiteral("Analogs."));
    // The order is the same as the sample query's (SCCost, then ID), so positions line up with the
    // training/control split there.
    db::Statement st = c.prepare(select + QStringLiteral(" FROM Analogs ") + where + QStringLiteral(" ORDER BY Analogs.SCCost ASC, Analogs.ID ASC"));
    int position = 0;
    while (st.step()) {
        // The position counts every row read, kept or not, so odd and even positions refer to the
        // whole result.
        if (!keep(++position, selection)) continue;
        AnalogListRow row;
        row.id = st.int64(0);
        row.name = st.text(1);
        row.cadastralNo = st.text(2);
        row.area = st.real(3);
        row.source = st.text(4);
        row.promoText = st.text(5);
        row.scCost = st.real(6);
        row.cost = st.real(7);
        row.category = static_cast<int>(st.int64(8));
        row.elaboration = st.text(9);
        row.excluded = st.int64(10) != 0;
        // Factor values are read as reals from column 11 on, in list.factors order; qualitative
        // codes are read as numbers too.
        for (size_t k = 0; k < list.factors.size(); ++k) row.values.push_back(st.real(11 + static_cast<int>(k)));
        list.rows.push_back(std::move(row));
    }
    return list;
}

QString NewAnalogName(const QStringList& listedNames) {
    // Tries 100 numbers starting at the list size plus one, zero-padded to four digits: with 3
    // names listed, "Аналог 0004" comes first, then 0005 if that is taken. The result is empty
    // when all 100 are taken.
    const int first = static_cast<int>(listedNames.size()) + 1;
    for (int n = first; n < first + 100; ++n) {
        const QString name = QStringLiteral("Аналог %1").arg(n, 4, 10, QLatin1Char('0'));
        if (!listedNames.contains(name)) return name;
    }
    return QString();
}

namespace {

// -1: a before b, 1: b before a, 0: equal or not comparable.
int compare(const AnalogList& list, const AnalogListRow& a, const AnalogListRow& b, int column) {
    auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
    case kAnalogExclude: return order(int(a.excluded), int(b.excluded));
    case kAnalogName: return order(a.name, b.name);
    case kAnalogCadastralNo: return order(a.cadastralNo, b.cadastralNo);
    case kAnalogSource: return order(a.source, b.source);
    case kAnalogPromoText: return order(a.promoText, b.promoText);
    case kAnalogElaboration: return order(a.elaboration, b.elaboration);
    case kAnalogArea: return order(a.area, b.area);
    case kAnalogSCCost: return order(a.scCost, b.scCost);
    case kAnalogCost: return order(a.cost, b.cost);
    case kAnalogCategory: return order(a.category, b.category);
    default: break;
    }
    // Columns from kFirstFactorColumn on map to list.factors by offset; any other unknown column
    // compares as equal.
    const int k = column - kFirstFactorColumn;
    if (k < 0 || k >= static_cast<int>(list.factors.size())) return 0;
    const AnalogListFactor& f = list.factors[static_cast<size_t>(k)];
    if (f.numeric) return order(a.values[static_cast<size_t>(k)], b.values[static_cast<size_t>(k)]);
    const QString ta = f.textOf(a.values[static_cast<size_t>(k)]), tb = f.textOf(b.values[static_cast<size_t>(k)]);
    // A code with no text compares equal to everything, so such rows do not move against others.
    if (ta.isEmpty() || tb.isEmpty()) return 0;
    return order(ta, tb);
}

}  // namespace

void SortAnalogRows(AnalogList& list, int column, bool descending) {
    std::vector<AnalogListRow>& rows = list.rows;
    // An exchange sort: pairs that do not compare (values without a text) stay in place.
    for (size_t r = 0; r + 1 < rows.size(); ++r)
        for (size_t s = r + 1; s < rows.size(); ++s) {
            // Compares each later row with the one at position r and swaps when the later row
            // belongs first. Because pairs that do not compare are left alone, the result can
            // depend on the starting order.
            const int c = compare(list, rows[s], rows[r], column);
            if (descending ? c > 0 : c < 0) std::swap(rows[r], rows[s]);
        }
}

}  // namespace velm::model3
