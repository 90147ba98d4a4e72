#pragma once
#include "platform/db/DataSetHelpers.h"
#include <QString>

namespace velm {

namespace db { class DataSet; }

using db::DeleteChecked;
using db::ExecCommandChecked;
using db::OpenChecked;
using db::PostChecked;
using db::ReopenKeepRecNo;

// The value text of a qualitative factor's code, empty when the factor has no such code; and
// the code of a value text (exact match), 0 when none. Both leave the data module's table of
// qualitative values filtered on that factor.
QString QualitativeValueText(qint64 factorId, qint64 code);
qint64 QualitativeValueCode(qint64 factorId, const QString& text);

// The WHERE clause that selects the type-3 plots of a subgroup by the ranges of its grouping's
// break factors (" WHERE ((...) ) AND ((...) ) "), empty when there is no break factor.
// 0 takes the grouping that adsGroupFactors shows. adsGroupFactors is left on its grouping,
// filter and record. A factor whose source is neither "User" nor a column of Parcels is refused
// (std::runtime_error): only the plots' own columns may stand in the clause.
QString GroupWhereClause(qint64 groupingId);

}  // namespace velm
