#include "CheckParts.h"
#include "Connection.h"
#include "DatabaseCheck.h"
#include "TreeLinks.h"
#include <QHash>
#include <algorithm>
#include <sqlite3.h>

namespace velm::db {

namespace {
// A name read from the file's own schema as a quoted identifier: its quotes doubled, so that no
// name ends the identifier early. Empty for a name SQL text cannot hold (a NUL).
QString quotedName(const QString& name) {
    if (name.isEmpty() || name.contains(QChar(0))) return {};
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A name for a table of the check's own that the file's schema does not hold.
QString freshName(const Connection& c) {
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("velm_checked_tree_%1").arg(n);
        if (!c.tableExists(name)) return name;
    }
}

// A table of the connection's own schema laid on an existing b-tree of the file (SQLite's
// "imposter" table): PRAGMA quick_check of it checks that tree alone. It lives in the
// connection's memory only; the file is not written. An index's records are the keys of a table
// without rowid of as many fields, none of them NOT NULL; a table's rows need no columns, as no
// column of them is checked.
QString layTableOnTree(const Connection& c, int root, int keyFields) {
    const QString name = freshName(c);
    QStringList fields;
    for (int i = 0; i < std::max(1, keyFields); ++i) fields << QStringLiteral("c%1").arg(i);
    const QString sql = keyFields > 0 ? QStringLiteral("CREATE TABLE %1(%2, PRIMARY KEY(%2)) WITHOUT ROWID")
                                            .arg(name, fields.join(QLatin1String(", ")))
                                      : QStringLiteral("CREATE TABLE %1(c0)").arg(name);
    sqlite3_test_control(SQLITE_TESTCTRL_IMPOSTER, c.handle(), "main", 1, root);
    try {
        c.exec(sql);
    } catch (...) {
        sqlite3_test_control(SQLITE_TESTCTRL_IMPOSTER, c.handle(), "main", 0, 0);
        throw;
    }
    sqlite3_test_control(SQLITE_TESTCTRL_IMPOSTER, c.handle(), "main", 0, 0);
    return name;
}

// Whether this SQLite lays tables on trees (a build without its test controls does not). Tried on
// a table's tree: the schema's own (page 1) is the one root such a table cannot take.
bool treesCanBeCheckedAlone(const Connection& c) {
    try {
        const int root = c.scalar(QStringLiteral("SELECT min(rootpage) FROM sqlite_master WHERE type = 'table' AND rootpage > 1")).toInt();
        return root > 1 && c.tableExists(layTableOnTree(c, root, 0));
    } catch (const std::exception&) {
        return false;
    }
}

// PRAGMA quick_check's first finding, empty for "ok".
QString quickCheck(const Connection& c, const QString& quotedTable) {
    const QString result = c.scalar(QStringLiteral("PRAGMA main.quick_check(%1)").arg(quotedTable)).toString();
    return result == QLatin1String("ok") ? QString() : result;
}

struct TableInfo {
    QString name;
    // A rowid table, not STRICT: the check's loop over its rows tests only its NOT NULL columns (a
    // read-only connection leaves CHECK constraints out: no write of it can break them).
    bool plain = false;
    double rows = 1;
    QStringList notNull;
};
}  // namespace

std::vector<CheckPart> PlanCheckParts(const Connection& c, quint32 pages, int ranges) {
    // Auto-vacuum's pointer map, and its header fields, are checked by the whole check only.
    const QByteArray header = ReadFileStart(c, 100);
    if (header.size() < 100 || c.scalar(QStringLiteral("PRAGMA main.auto_vacuum")).toInt() != 0 ||
        header.mid(52, 4) != QByteArray(4, '\0') || header.mid(64, 4) != QByteArray(4, '\0'))
        return {};
    const bool apart = treesCanBeCheckedAlone(c);
    std::vector<CheckPart> parts;
    parts.push_back({CheckPart::Kind::Table, QStringLiteral("sqlite_master"), 0, 0, {}, 1});
    const quint32 perRange = pages / quint32(ranges) + 1;
    for (int r = 0; r < ranges; ++r) {
        const quint32 first = quint32(r) * perRange + 1, last = std::min(pages, quint32(r + 1) * perRange);
        // Reading is cheap beside checking: after the trees that take longest.
        if (first <= last) parts.push_back({CheckPart::Kind::Links, QString(), 0, 0, {}, double(last - first) / 2, r, first, last});
    }

    QHash<QString, TableInfo> tables;
    QHash<QString, int> tableRoots;
    QStringList order;
    {
        Statement st = c.prepare(QStringLiteral(
            "SELECT m.name, m.rootpage, t.wr = 0 AND t.strict = 0 "
            "FROM sqlite_master AS m JOIN pragma_table_list AS t ON t.schema = 'main' AND t.name = m.name "
            "WHERE m.type = 'table' AND m.rootpage > 0"));
        while (st.step()) {
            TableInfo t;
            t.name = st.value(0).toString();
            t.plain = apart && st.int64(2) != 0;
            tables.insert(t.name, t);
            tableRoots.insert(t.name, int(st.int64(1)));
            order << t.name;
        }
    }
    for (const QString& name : order) {
        const QString quoted = quotedName(name);
        if (quoted.isEmpty()) return {};
        TableInfo& t = tables[name];
        if (t.plain) {
            t.rows = std::max(1.0, c.scalar(QStringLiteral("SELECT max(_rowid_) FROM main.%1").arg(quoted)).toDouble());
            Statement st = c.prepare(QStringLiteral("SELECT name FROM pragma_table_xinfo(?1, 'main') WHERE \"notnull\""));
            st.bind(1, name);
            while (st.step()) {
                t.notNull << st.value(0).toString();
                if (quotedName(t.notNull.back()).isEmpty()) t.plain = false;
            }
        }
    }
    QHash<QString, int> indexes;  // of each table
    {
        Statement st = c.prepare(QStringLiteral(
            "SELECT m.name, m.rootpage, m.tbl_name, (SELECT count(*) FROM pragma_index_xinfo(m.name, 'main')) "
            "FROM sqlite_master AS m WHERE m.type = 'index' AND m.rootpage > 0"));
        while (st.step()) {
            const QString table = st.value(2).toString();
            ++indexes[table];
            const TableInfo t = tables.value(table);
            if (t.plain)
                parts.push_back({CheckPart::Kind::Tree, st.value(0).toString(), int(st.int64(1)), int(st.int64(3)), {}, 2 * t.rows});
        }
    }
    for (const QString& name : order) {
        const TableInfo& t = tables[name];
        const int n = indexes.value(name);
        if (!t.plain || n == 0) {
            parts.push_back({CheckPart::Kind::Table, name, 0, 0, {}, t.rows * (3 + 2 * n)});
            continue;
        }
        // A table with indexes: its own tree, each index's and its NOT NULL columns are parts apart.
        parts.push_back({CheckPart::Kind::Tree, name, tableRoots.value(name), 0, {}, t.rows * 4});
        if (!t.notNull.isEmpty()) parts.push_back({CheckPart::Kind::NotNull, name, 0, 0, t.notNull, t.rows * 2});
    }
    std::stable_sort(parts.begin(), parts.end(), [](const CheckPart& a, const CheckPart& b) { return a.weight > b.weight; });
    return parts;
}

QString RunCheckPart(const Connection& c, const CheckPart& part, TreeLinks& links) {
    switch (part.kind) {
    case CheckPart::Kind::Table:
        return quickCheck(c, quotedName(part.name));
    case CheckPart::Kind::Tree:
        return quickCheck(c, layTableOnTree(c, part.root, part.keyFields));
    case CheckPart::Kind::NotNull: {
        // Every row read from the table itself (not through an index, whose content the quick check
        // does not trust), as the check's own loop over the rows reads them.
        QStringList nulls;
        for (const QString& column : part.columns) nulls << QStringLiteral("typeof(%1) = 'null'").arg(quotedName(column));
        const QString sql = QStringLiteral("SELECT 1 FROM main.%1 NOT INDEXED WHERE %2 LIMIT 1")
                                .arg(quotedName(part.name), nulls.join(QLatin1String(" OR ")));
        return c.scalar(sql).isValid() ? QStringLiteral("NULL value in %1").arg(part.name) : QString();
    }
    case CheckPart::Kind::Links: {
        // Read through the engine's own descriptor, many pages a read: the parts run only when the
        // log holds no page, so that the file itself is what the shared read transaction sees.
        const quint32 pageSize = quint32(c.scalar(QStringLiteral("PRAGMA main.page_size")).toLongLong());
        constexpr quint32 kPagesARead = 64;
        for (quint32 page = part.firstPage; page <= part.lastPage; page += kPagesARead) {
            const quint32 count = std::min(kPagesARead, part.lastPage - page + 1);
            QByteArray bytes = ReadFileAt(c, qint64(page - 1) * pageSize, int(count * pageSize));
            // Past the file's end (a file cut off) the pages read as zeros: no tree page.
            bytes.resize(qsizetype(count) * pageSize, '\0');
            links.read(part.range, page, bytes.constData(), count, pageSize);
        }
        return {};
    }
    }
    return {};
}

}  // namespace velm::db
