#pragma once
// The plots of the valuation results in the order of their normal number, each with its final
// value and specific value. The stored columns are read once, in that order, and the values
// computed in C++ by the registers' chain (tiny values as stored): to the last bit what the
// results query (ResultsQueryText) gives, without stepping its nested selects for every plot. A
// plot with a stored figure not of its column's type (a text where a number belongs) is valued
// by the results query itself, for that plot alone.

#include "platform/db/Statement.h"
#include "registers/calc/MinCostRule.h"
#include "registers/calc/RegisterTotals.h"
#include "xml/exchange/QueryRowsAhead.h"

namespace velm::db { class Connection; }

namespace velm::xml::exchange {

class ResultRows : public QueryRowsAhead::Source {
public:
    // DbError with the survey-cost message when the band rule is chosen without a band.
    ResultRows(const db::Connection& connection, const registers::RegisterSettings& settings);

    bool Step() override;
    // The normal number of the plot in hand.
    QString Number() const;
    void Append(QueryRowsAhead::Run& run) override;

private:
    registers::MinCostRule m_rule;
    db::Statement m_plots;    // the stored columns, every plot
    db::Statement m_onePlot;  // the results query of one plot
    registers::AllPlotsTotalChain m_chain;
};

}  // namespace velm::xml::exchange
