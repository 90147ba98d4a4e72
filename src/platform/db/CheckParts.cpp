#include "CheckParts.h"
#include "Connection.h"
#include "DatabaseCheck.h"
#include "DbError.h"
#include "TreeLinks.h"
#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <atomic>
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

// A name for a table or index of the check's own. Names that begin with "sqlite_" are SQLite's:
// a file's schema holds none of these, and only a table laid on a tree may take one.
QString freshName() {
    static std::atomic<quint64> next{0};
    return QStringLiteral("sqlite_velm_checked_%1").arg(++next);
}

// Tables and indexes of the connection's own schema laid on existing b-trees of the file (SQLite's
// "imposter" tables): they live in the connection's memory only, nothing is written to the file.
QString layOnTree(const Connection& c, int root, const QString& sqlOf) {
    const QString name = freshName();
    sqlite3_test_control(SQLITE_TESTCTRL_IMPOSTER, c.handle(), "main", 1, root);
    try {
        c.exec(sqlOf.arg(name));
    } catch (...) {
        sqlite3_test_control(SQLITE_TESTCTRL_IMPOSTER, c.handle(), "main", 0, 0);
        throw;
    }
    sqlite3_test_control(SQLITE_TESTCTRL_IMPOSTER, c.handle(), "main", 0, 0);
    return name;
}

// A rowid table on a table's tree (or subtree); no column of it is checked.
QString layTableOnTree(const Connection& c, int root) { return layOnTree(c, root, QStringLiteral("CREATE TABLE %1(c0)")); }

// Whether this SQLite lays tables on trees (a build without its test controls does not). Tried on
// the host's tree: the schema's own (page 1) is the one root such a table cannot take.
bool treesCanBeCheckedAlone(const Connection& c, int host) {
    try {
        return host > 1 && c.tableExists(layTableOnTree(c, host));
    } catch (const std::exception&) {
        return false;
    }
}

// PRAGMA quick_check of a table checks its tree and its indexes' trees, then reads its rows. A
// tree is checked alone, without a loop over its rows, as the index of a table laid on a small
// host tree: the check walks the index's tree whatever it holds, a table's rows or an index's keys.
QString checkTreesAlone(const Connection& c, int host, const std::vector<quint32>& roots);

// PRAGMA quick_check's first finding, empty for "ok".
QString quickCheck(const Connection& c, const QString& quotedTable) {
    const QString result = c.scalar(QStringLiteral("PRAGMA main.quick_check(%1)").arg(quotedTable)).toString();
    return result == QLatin1String("ok") ? QString() : result;
}

QString checkTreesAlone(const Connection& c, int host, const std::vector<quint32>& roots) {
    const QString table = layTableOnTree(c, host);
    for (const quint32 root : roots) layOnTree(c, int(root), QStringLiteral("CREATE INDEX %1 ON ") + table + QStringLiteral("(c0)"));
    return quickCheck(c, table);
}

// A page of the file, read through the engine's own descriptor (see Kind::Links).
QByteArray readPage(const Connection& c, quint32 page, quint32 pageSize) {
    return ReadFileAt(c, qint64(page - 1) * pageSize, int(pageSize));
}

// A tree of more rows than this is checked as the subtrees under its root, side by side.
constexpr double kSplitRows = 50000;
// Rows of a large table read by one part.
constexpr double kRowsAPart = 100000;

// The tree's part, or one part per child of its root when the tree is large and its root parses.
void addTree(std::vector<CheckPart>& parts, const CheckPart& tree, double rows, const Connection& c, quint32 pageSize,
             quint32 usable) {
    const auto root = rows >= kSplitRows ? ReadInteriorPage(readPage(c, quint32(tree.root), pageSize), quint32(tree.root), usable)
                                         : std::nullopt;
    // Subtrees of one page each would cost more to lay and check one by one than they save: only
    // a tree whose root's children are interior pages is split.
    const auto childKind = [&](quint32 child) { const QByteArray page = readPage(c, child, pageSize); return page.isEmpty() ? quint8(0) : quint8(page[0]); };
    if (!root || root->children.size() < 2 || (childKind(root->children.front()) != 2 && childKind(root->children.front()) != 5)) {
        parts.push_back(tree);
        return;
    }
    // A few subtrees a part: each part has its cost of laying tables and starting the check.
    const size_t count = root->children.size();
    const size_t groups = std::clamp<size_t>(size_t(std::ceil(rows / kRowsAPart)), 2, count);
    for (size_t g = 0; g < groups; ++g) {
        CheckPart subtrees = tree;
        subtrees.treeRoot = quint32(tree.root);
        subtrees.subtrees.assign(root->children.begin() + std::ptrdiff_t(count * g / groups),
                                 root->children.begin() + std::ptrdiff_t(count * (g + 1) / groups));
        subtrees.weight = tree.weight * double(subtrees.subtrees.size()) / double(count);
        parts.push_back(subtrees);
    }
}

// A host's rows are read at every check of a tree laid on it: a small table.
constexpr double kHostRows = 1000;

struct TableInfo {
    QString name;
    int root = 0;
    // A rowid table, not STRICT: the check's loop over its rows tests only its NOT NULL columns (a
    // read-only connection leaves CHECK constraints out: no write of it can break them).
    bool plain = false;
    double rows = 1;
    QStringList read;  // the NOT NULL columns, then the last column stored
    int notNull = 0;
    bool rowidNamed = false;  // a column takes a name of the rowid: it cannot be told in SQL
};
}  // namespace

std::vector<CheckPart> PlanCheckParts(const Connection& c, quint32 pages, int ranges) {
    // Auto-vacuum's pointer map, and its header fields, are checked by the whole check only.
    const QByteArray header = ReadFileStart(c, 100);
    if (header.size() < 100 || c.scalar(QStringLiteral("PRAGMA main.auto_vacuum")).toInt() != 0 ||
        header.mid(52, 4) != QByteArray(4, '\0') || header.mid(64, 4) != QByteArray(4, '\0'))
        return {};
    const quint32 pageSize = quint32(c.scalar(QStringLiteral("PRAGMA main.page_size")).toLongLong());
    const quint32 usable = pageSize - quint8(header[20]);
    std::vector<CheckPart> parts;
    parts.push_back({CheckPart::Kind::Table, QStringLiteral("sqlite_master"), 0, false, {}, 1});
    const quint32 perRange = pages / quint32(ranges) + 1;
    for (int r = 0; r < ranges; ++r) {
        const quint32 first = quint32(r) * perRange + 1, last = std::min(pages, quint32(r + 1) * perRange);
        // Reading is cheap beside checking: after the trees that take longest.
        if (first <= last) parts.push_back({CheckPart::Kind::Links, QString(), 0, false, {}, double(last - first) / 2, r, first, last});
    }

    QHash<QString, TableInfo> tables;
    QStringList order;
    {
        Statement st = c.prepare(QStringLiteral(
            "SELECT m.name, m.rootpage, t.wr = 0 AND t.strict = 0 "
            "FROM sqlite_master AS m JOIN pragma_table_list AS t ON t.schema = 'main' AND t.name = m.name "
            "WHERE m.type = 'table' AND m.rootpage > 0"));
        while (st.step()) {
            TableInfo t;
            t.name = st.value(0).toString();
            t.root = int(st.int64(1));
            t.plain = st.int64(2) != 0;
            tables.insert(t.name, t);
            order << t.name;
        }
    }
    QHash<QString, int> indexes;  // of each table
    {
        Statement st = c.prepare(QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND rootpage > 0"));
        while (st.step()) ++indexes[st.value(0).toString()];
    }
    // The host: a small table without indexes, whose tree no part checks alone.
    int host = 0;
    double hostRows = kHostRows;
    for (const QString& name : order) {
        const QString quoted = quotedName(name);
        if (quoted.isEmpty()) return {};
        TableInfo& t = tables[name];
        if (!t.plain) continue;
        t.rows = std::max(1.0, c.scalar(QStringLiteral("SELECT max(_rowid_) FROM main.%1").arg(quoted)).toDouble());
        if (t.rows <= hostRows && t.root > 1 && indexes.value(name) == 0) {
            host = t.root;
            hostRows = t.rows;
        }
        Statement st = c.prepare(QStringLiteral(
            "SELECT name FROM pragma_table_xinfo(?1, 'main') WHERE \"notnull\" UNION ALL "
            "SELECT * FROM (SELECT name FROM pragma_table_xinfo(?1, 'main') WHERE hidden IN (0, 3) ORDER BY cid DESC LIMIT 1)"));
        st.bind(1, name);
        while (st.step()) {
            t.read << st.value(0).toString();
            if (quotedName(t.read.back()).isEmpty()) t.plain = false;
        }
        t.notNull = int(t.read.size()) - 1;
        t.rowidNamed = c.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_xinfo(?1, 'main') "
                                               "WHERE lower(name) IN ('rowid', '_rowid_', 'oid')"), {name}).toInt() > 0;
    }
    const bool apart = treesCanBeCheckedAlone(c, host);
    {
        Statement st = c.prepare(QStringLiteral("SELECT name, rootpage, tbl_name FROM sqlite_master WHERE type = 'index' AND rootpage > 0"));
        while (st.step()) {
            const QString table = st.value(2).toString();
            const TableInfo t = tables.value(table);
            if (apart && t.plain && t.rows >= kSplitRows)
                addTree(parts, {CheckPart::Kind::Tree, st.value(0).toString(), int(st.int64(1)), true, {}, t.rows, 0, 0, 0, host},
                        t.rows, c, pageSize, usable);
        }
    }
    for (const QString& name : order) {
        const TableInfo& t = tables[name];
        const int n = indexes.value(name);
        if (!apart || !t.plain || t.rows < kSplitRows) {
            parts.push_back({CheckPart::Kind::Table, name, 0, false, {}, t.rows * (3 + 2 * n)});
            continue;
        }
        // A large table: its own tree, each index's, and the loop over its rows in ranges of
        // rowids are parts apart.
        addTree(parts, {CheckPart::Kind::Tree, name, t.root, false, {}, t.rows * 2, 0, 0, 0, host}, t.rows, c, pageSize, usable);
        const int ranges = t.rowidNamed ? 1 : int(std::min(64.0, std::ceil(t.rows / kRowsAPart)));
        for (int r = 0; r < ranges; ++r) {
            CheckPart rows{CheckPart::Kind::Rows, name, 0, false, t.read, t.rows * 2 / ranges, t.notNull};
            if (r > 0) rows.fromRowid = qint64(t.rows * r / ranges);
            if (r < ranges - 1) rows.toRowid = qint64(t.rows * (r + 1) / ranges);
            parts.push_back(rows);
        }
    }
    std::stable_sort(parts.begin(), parts.end(), [](const CheckPart& a, const CheckPart& b) { return a.weight > b.weight; });
    return parts;
}

QString RunCheckPart(const Connection& c, CheckPart& part, TreeLinks& links) {
    switch (part.kind) {
    case CheckPart::Kind::Table:
        return quickCheck(c, quotedName(part.name));
    case CheckPart::Kind::Tree: {
        if (part.subtrees.empty()) return checkTreesAlone(c, part.host, {quint32(part.root)});
        QString finding = checkTreesAlone(c, part.host, part.subtrees);
        // A table's subtrees: their rowids, for the check of their order across the subtrees.
        part.rowids.assign(part.subtrees.size(), {});
        for (size_t i = 0; finding.isEmpty() && !part.indexTree && i < part.subtrees.size(); ++i) {
            Statement st = c.prepare(QStringLiteral("SELECT min(_rowid_), max(_rowid_) FROM %1 NOT INDEXED")
                                         .arg(layTableOnTree(c, int(part.subtrees[i]))));
            if (st.step() && !st.isNull(0)) part.rowids[i] = {true, st.int64(0), st.int64(1)};
        }
        return finding;
    }
    case CheckPart::Kind::Rows: {
        // Every row read from the table itself (not through an index, whose content the quick check
        // does not trust), as the check's own loop over the rows reads them: its NOT NULL columns,
        // and its last column, which decodes the whole of each record's header.
        QStringList read;
        for (int i = 0; i < part.columns.size(); ++i)
            read << QStringLiteral("typeof(%1) = '%2'").arg(quotedName(part.columns[i]), i < part.range ? QLatin1String("null") : QLatin1String("-"));
        constexpr qint64 kLeast = std::numeric_limits<qint64>::min(), kGreatest = std::numeric_limits<qint64>::max();
        QString range = QStringLiteral("1");
        if (part.fromRowid != kLeast) range += QStringLiteral(" AND _rowid_ > %1").arg(part.fromRowid);
        if (part.toRowid != kGreatest) range += QStringLiteral(" AND _rowid_ <= %1").arg(part.toRowid);
        const QVariant found = c.scalar(QStringLiteral("SELECT 1 FROM main.%1 NOT INDEXED WHERE %2 AND (%3) LIMIT 1")
                                            .arg(quotedName(part.name), range, read.join(QLatin1String(" OR "))));
        return found.isValid() ? QStringLiteral("NULL value in %1").arg(part.name) : QString();
    }
    case CheckPart::Kind::Links: {
        // Read through the engine's own descriptor, many pages a read: the parts run only when the
        // log holds no page, so that the file itself is what the shared read transaction sees.
        const quint32 pageSize = quint32(c.scalar(QStringLiteral("PRAGMA main.page_size")).toLongLong());
        constexpr quint32 kPagesARead = 64;
        QByteArray bytes(qsizetype(kPagesARead) * pageSize, '\0');
        for (quint32 page = part.firstPage; page <= part.lastPage && page >= part.firstPage; page += kPagesARead) {
            const quint32 count = std::min(kPagesARead, part.lastPage - page + 1);
            // Past the file's end (a file cut off) the pages read as zeros: no tree page.
            if (!ReadFileInto(c, qint64(page - 1) * pageSize, bytes.data(), int(count * pageSize)))
                throw DbError("the file cannot be read");
            links.read(part.range, page, bytes.constData(), count, pageSize);
        }
        return {};
    }
    }
    return {};
}

QString CheckSplitRoots(const Connection& c, const std::vector<CheckPart>& parts) {
    const quint32 pageSize = quint32(c.scalar(QStringLiteral("PRAGMA main.page_size")).toLongLong());
    const QByteArray header = ReadFileStart(c, 100);
    const quint32 usable = pageSize - (header.size() > 20 ? quint8(header[20]) : 0);
    const auto read = [&](quint32 page) { return readPage(c, page, pageSize); };
    QHash<quint32, QHash<quint32, RowidRange>> subtrees;  // of each split root, by child
    for (const CheckPart& part : parts)
        if (part.kind == CheckPart::Kind::Tree && part.treeRoot != 0)
            for (size_t i = 0; i < part.subtrees.size() && i < part.rowids.size(); ++i)
                subtrees[part.treeRoot].insert(part.subtrees[i], part.rowids[i]);
    for (auto tree = subtrees.cbegin(); tree != subtrees.cend(); ++tree) {
        std::vector<RowidRange> rowids;
        if (const auto root = ReadInteriorPage(read(tree.key()), tree.key(), usable); root && root->table)
            for (const quint32 child : root->children) rowids.push_back(tree.value().value(child));
        if (QString finding = CheckTreeRoot(tree.key(), usable, read, rowids); !finding.isEmpty()) return finding;
    }
    return {};
}

}  // namespace velm::db
