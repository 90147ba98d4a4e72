#include "xml/exchange/ResultRows.h"

#include "platform/db/Connection.h"
#include "registers/calc/RegisterList.h"
#include "xml/exchange/ResultsQuery.h"

#include <sqlite3.h>

namespace velm::xml::exchange {

namespace {

enum Column { Id, Number, Received, CalcNo, Area, Cost, SCCost, Servitut, ServitutPercent, AvSCCost };

}  // namespace

ResultRows::ResultRows(const db::Connection& connection, const registers::RegisterSettings& settings)
    : m_rule(registers::MinCostRule::Read(connection, settings)),
      // The order of the results query: both walk the index of the normal number.
      m_plots(connection.prepare(QStringLiteral("SELECT ID, CadastralNo, CadastralNo2, CalcNo, Area, Cost, SCCost, "
                                                "Servitut, ServitutPercent, AvSCCost FROM Parcels ORDER BY CadastralNo"))),
      // The plot by a named parameter: the rule's figures are named parameters too, and a numbered
      // one would share its number with the first of them in the text.
      m_onePlot(connection.prepare(ResultsQueryText(m_rule, settings, QStringLiteral("ID = :resultPlot")).sql)),
      m_chain(settings, m_rule, registers::TinyValues::AsStored)
{
    registers::BindParams(m_onePlot, ResultsQueryText(m_rule, settings, QString()).params);
}

bool ResultRows::Step()
{
    return m_plots.step();
}

QString ResultRows::Number() const
{
    return m_plots.text(Column::Number);
}

// The texts and figures are read as SQLite holds them and copied once, into the run.
void ResultRows::Append(QueryRowsAhead::Run& run)
{
    sqlite3_stmt* const st = m_plots.handle();
    const auto text = [&](int column, std::uint32_t& at, std::uint32_t& size) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        at = std::uint32_t(run.bytes.size());
        size = p ? std::uint32_t(sqlite3_column_bytes(st, column)) : 0;
        run.bytes.append(p ? p : "", size);
    };
    QueryRowsAhead::Row& row = run.rows.emplace_back();
    text(Column::Number, row.number, row.numberBytes);
    text(Column::Received, row.received, row.receivedBytes);

    // The chain computes with REAL figures and an integer type, as the columns are declared;
    // anything else (an integer would divide as an integer, a text converts) is the query's.
    bool typed = true;
    const auto real = [&](int column) -> std::optional<double> {
        const int type = sqlite3_column_type(st, column);
        if (type == SQLITE_FLOAT)
            return sqlite3_column_double(st, column);
        typed = typed && type == SQLITE_NULL;
        return std::nullopt;
    };
    registers::RegisterPlotInputs p;
    const int calcType = sqlite3_column_type(st, Column::CalcNo);
    if (calcType == SQLITE_INTEGER)
        p.calcNo = sqlite3_column_int64(st, Column::CalcNo);
    else if (calcType != SQLITE_NULL)
        typed = false;
    p.area = real(Column::Area);
    p.cost = real(Column::Cost);
    p.scCost = real(Column::SCCost);
    p.servitut = real(Column::Servitut);
    p.servitutPercent = real(Column::ServitutPercent);
    p.avSCCost = real(Column::AvSCCost);
    if (typed) {
        const registers::RegisterPlotTotals totals = m_chain(p);
        row.area = p.area;
        row.cost = totals.totalCost;
        row.specificCost = totals.totalSCCost;
        row.fits = !totals.outOfRange;
        return;
    }
    m_onePlot.reset();
    m_onePlot.bind(":resultPlot", QVariant(qint64(sqlite3_column_int64(st, Column::Id))));
    m_onePlot.step();  // the plot in hand is there: the same connection reads it
    sqlite3_stmt* const one = m_onePlot.handle();
    const auto number = [one](int column) {
        return sqlite3_column_type(one, column) == SQLITE_NULL ? std::nullopt
                                                               : std::optional<double>(sqlite3_column_double(one, column));
    };
    row.area = number(2);
    row.cost = number(3);
    row.specificCost = number(4);
    row.fits = sqlite3_column_int64(one, 5) == 0;
}

}  // namespace velm::xml::exchange
