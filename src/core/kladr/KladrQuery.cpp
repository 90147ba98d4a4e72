/*
 * Keeps a query's SQL and bound values and, when opened, reads every returned row into KladrRecord
 * values. Both setSql and open close the query first, so a failed open leaves it closed and empty.
 */
#include "KladrQuery.h"
#include "platform/db/Connection.h"

namespace velm {

void KladrQuery::setSql(const QString& sql, const QVariantList& params) {
    close();
    sql_ = sql;
    params_ = params;
}

void KladrQuery::open(const db::Connection& c) {
    close();
    db::Statement st = c.prepare(sql_);
    // SQLite parameters are numbered from 1.
    for (int i = 0; i < params_.size(); ++i) st.bind(i + 1, params_[i]);
    int code = -1, index = -1, ocatd = -1, status = -1;
    // Column 0 is always the name; columns are found by upper-cased name from 1 on, and one not
    // found keeps -1.
    for (int i = 1; i < st.columnCount(); ++i) {
        const QString n = st.columnName(i).toUpper();
        if (n == QLatin1String("CODE")) code = i;
        else if (n == QLatin1String("INDEX")) index = i;
        else if (n == QLatin1String("OCATD")) ocatd = i;
        else if (n == QLatin1String("STATUS")) status = i;
    }
    // Both a NULL cell and a column not found give a null QString.
    const auto text = [&st](int i) { return i < 0 || st.isNull(i) ? QString() : st.text(i); };
    std::vector<KladrRecord> rows;
    while (st.step()) rows.push_back({text(0), text(code), text(index), text(ocatd), text(status)});
    records_ = std::move(rows);
    active_ = true;
}

void KladrQuery::close() {
    records_.clear();
    active_ = false;
}

// A linear scan that returns the first match.
int KladrQuery::Locate(const QString& code) const {
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i].code == code) return int(i);
    return -1;
}

}  // namespace velm
