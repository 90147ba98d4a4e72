#include "IndexesAtEnd.h"

namespace velm::excel {

namespace {
const QString kSavepoint = QStringLiteral("indexes_at_end");
}

IndexesAtEnd::IndexesAtEnd(db::Connection& c, const QString& table) : db_(c) {
    db_.exec(QStringLiteral("SAVEPOINT ") + kSavepoint);
    QStringList names;
    db::Statement list = db_.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND "
                                                    "tbl_name = ? AND sql IS NOT NULL ORDER BY name"));
    list.bind(1, table);
    while (list.step()) {
        names << list.text(0);
        definitions_ << list.text(1);
    }
    for (const QString& name : names) db_.exec(QStringLiteral("DROP INDEX ") + db::quoteIdentifier(name));
}

IndexesAtEnd::~IndexesAtEnd() {
    if (done_) return;
    try {
        make();
    } catch (...) {
        // Undone: the table is as it was, its indexes with it.
    }
}

void IndexesAtEnd::make() {
    done_ = true;
    try {
        for (const QString& sql : definitions_) db_.exec(sql);
        db_.exec(QStringLiteral("RELEASE ") + kSavepoint);
    } catch (...) {
        try {
            db_.exec(QStringLiteral("ROLLBACK TO ") + kSavepoint);
            db_.exec(QStringLiteral("RELEASE ") + kSavepoint);
        } catch (...) {
            // The engine has ended the transaction itself, which undoes the same.
        }
        throw;
    }
}

}  // namespace velm::excel
