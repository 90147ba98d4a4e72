#pragma once
#include <QString>
#include <QVariantList>
#include <vector>

namespace velm::db {
class Connection;
}

namespace velm {

// One place of the address classifier as the module's queries return it. `name` is the
// computed "NAME SOCR" column (RNAME of the region list, NAMESCR of the two levels).
struct KladrRecord {
    QString name;
    QString code;
    QString index;
    QString ocatd;
    QString status;
};

// A read-only query over the classifier: its SQL text with bound values, and once opened
// the records it returned. The lists are small (the regions, the places of one region), so
// they are read whole.
class KladrQuery {
public:
    explicit KladrQuery(int tag = 0) : Tag(tag) {}

    // 1 for the queries that are opened on demand rather than when the module is created.
    int Tag = 0;

    // Closes the query and gives it new SQL text and values for its "?" parameters.
    void setSql(const QString& sql, const QVariantList& params = {});
    QString sql() const { return sql_; }
    QVariantList params() const { return params_; }

    // Runs the SQL on `c`. The first column is the name; "CODE", "INDEX", "OCATD" and
    // "STATUS" are read by name when present. Throws db::DbError; the query is then closed.
    void open(const db::Connection& c);
    void close();
    bool active() const { return active_; }

    int RecordCount() const { return int(records_.size()); }
    const std::vector<KladrRecord>& records() const { return records_; }
    const KladrRecord& record(int i) const { return records_.at(size_t(i)); }
    // Position of the first record with this code, or -1.
    int Locate(const QString& code) const;

private:
    QString sql_;
    QVariantList params_;
    std::vector<KladrRecord> records_;
    bool active_ = false;
};

}  // namespace velm
