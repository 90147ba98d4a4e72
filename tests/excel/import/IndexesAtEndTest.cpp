// A table's indexes dropped for a load and made again at its end: the table never stays
// without them, whether they are made, the load ends by an error, or they cannot be made.
#include "excel/import/IndexesAtEnd.h"
#include "excel/import/PlotNumberFilter.h"
#include "platform/db/DbError.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

using velm::db::Connection;
using velm::excel::IndexesAtEnd;
using velm::excel::PlotNumberFilter;

namespace {

QStringList Values(Connection& c, const QString& sql) {
    QStringList out;
    velm::db::Statement st = c.prepare(sql);
    while (st.step()) out << st.text(0);
    return out;
}

const QString kIndexes = QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 't' ORDER BY name");
const QString kRows = QStringLiteral("SELECT a || '/' || b FROM t ORDER BY a, b");

}  // namespace

TEST(IndexesAtEnd, TheTableKeepsItsIndexesHoweverTheLoadEnds) {
    const struct {
        const char* name;
        bool make;          // the load reaches its end and makes them
        bool breaksUnique;  // the rows appended break the unique index
        QStringList rows;   // the table's rows afterwards
    } cases[] = {
        {"made at the end", true, false, {"0/0", "1/1", "2/2"}},
        {"the load ends by an error", false, false, {"0/0", "1/1", "2/2"}},
        {"they cannot be made again", true, true, {"0/0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection db(QString(), Connection::Mode::Memory);
        db.exec(QStringLiteral("CREATE TABLE t (a, b)"));
        db.exec(QStringLiteral("CREATE UNIQUE INDEX t_a ON t (a)"));
        db.exec(QStringLiteral("CREATE INDEX t_b ON t (b) WHERE b > 0"));
        db.exec(QStringLiteral("INSERT INTO t VALUES (0, 0)"));
        const QStringList indexes = Values(db, kIndexes);
        ASSERT_EQ(indexes.size(), 2);
        db.begin();
        {
            IndexesAtEnd later(db, QStringLiteral("t"));
            // The partial index stays in step meanwhile; the whole-table one is made at the end.
            EXPECT_EQ(Values(db, kIndexes), QStringList{indexes[1]});
            db.exec(QStringLiteral("INSERT INTO t VALUES (1, 1)"));
            db.exec(c.breaksUnique ? QStringLiteral("INSERT INTO t VALUES (1, 2)") : QStringLiteral("INSERT INTO t VALUES (2, 2)"));
            if (c.make && c.breaksUnique)
                EXPECT_THROW(later.make(), velm::db::DbError);
            else if (c.make)
                later.make();
        }
        db.commit();
        EXPECT_EQ(Values(db, kIndexes), indexes);
        EXPECT_EQ(Values(db, kRows), c.rows);
        EXPECT_EQ(Values(db, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    }
}

// The engine's own files counted as it opens them (temporary files for sorting have a kind of
// their own), and refused where asked, as a full disk or a folder without rights would.
class TemporaryFiles {
public:
    explicit TemporaryFiles(bool refused) : counting_(*sqlite3_vfs_find(nullptr)) {
        original_ = sqlite3_vfs_find(nullptr);
        refused_ = refused;
        opened_ = 0;
        counting_.zName = "velm-test-counting";
        counting_.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
            if (flags & SQLITE_OPEN_TEMP_JOURNAL) {
                ++opened_;
                if (refused_) return SQLITE_CANTOPEN;
            }
            return original_->xOpen(original_, name, file, flags, out);
        };
        sqlite3_vfs_register(&counting_, 1);
    }
    ~TemporaryFiles() { sqlite3_vfs_unregister(&counting_), sqlite3_vfs_register(original_, 1); }
    int opened() const { return opened_; }

private:
    sqlite3_vfs counting_;
    static inline sqlite3_vfs* original_ = nullptr;
    static inline bool refused_ = false;
    static inline int opened_ = 0;
};

// A large load's keys are sorted in runs in temporary files, not held in memory all at once, and
// the connection's temporary storage and page cache are as they were afterwards. A database of
// up to twice the connection's page cache is held whole while the indexes are made, and each
// index's keys sorted in one go. With a temporary table open the setting cannot change, and where
// no temporary file can be written the keys are sorted in memory: the indexes are made all the
// same.
TEST(IndexesAtEnd, KeysAreSortedInRunsAndTheTemporaryStorageComesBack) {
    const struct {
        const char* name;
        int cacheKib;
        bool temporaryTableOpen, filesRefused;
        bool sortedInFiles;
    } cases[] = {
        {"no temporary table", 1024, false, false, true},
        {"the database within twice the cache", 8192, false, false, false},
        {"a temporary table open", 1024, true, false, false},
        {"temporary files refused", 1024, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TemporaryFiles files(c.filesRefused);
        Connection db(dir.filePath(QStringLiteral("load.velm")), Connection::Mode::ReadWriteCreate);
        db.exec(QStringLiteral("PRAGMA temp_store=MEMORY; PRAGMA cache_size=-%1").arg(c.cacheKib));
        db.exec(QStringLiteral("CREATE TABLE t (a, b)"));
        db.exec(QStringLiteral("CREATE INDEX t_a ON t (a)"));
        db.begin();
        if (c.temporaryTableOpen) db.exec(QStringLiteral("CREATE TEMP TABLE scratch (x)"));
        {
            IndexesAtEnd later(db, QStringLiteral("t"));
            // About 10 MB of keys: more than two runs, ten times the smaller page cache.
            db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                   "INSERT INTO t SELECT printf('%08d-%s', (i * 7919) % 100003, hex(randomblob(32))), i FROM n"));
            const int before = files.opened();
            later.make();
            EXPECT_EQ(files.opened() > before, c.sortedInFiles || c.filesRefused);
        }
        db.commit();
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA temp_store")).toInt(), 2);
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA cache_size")).toInt(), -c.cacheKib);
        EXPECT_EQ(Values(db, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t INDEXED BY t_a WHERE a >= ''")).toInt(), 100000);
        EXPECT_EQ(Values(db, QStringLiteral("SELECT b FROM t INDEXED BY t_a ORDER BY a LIMIT 20")),
                  Values(db, QStringLiteral("SELECT b FROM t NOT INDEXED ORDER BY a LIMIT 20")));
    }
}

// The plots a load appended, by number, past the size at which their table grows: every number
// added gives its plots back (all of them when it was added twice), a number never added none.
TEST(AppendedPlots, EveryNumberAddedIsFoundAndNoOtherPastTheTablesGrowth) {
    velm::excel::AppendedPlots appended;
    const auto number = [](int i) {
        return QStringLiteral("61:%1:%2:%3")
            .arg(i % 90 + 10)
            .arg(i / 1000, 7, 10, QLatin1Char('0'))
            .arg(i % 1000, 4, 10, QLatin1Char('0'));
    };
    const int added = 600000;
    for (int i = 0; i < added; ++i) appended.add(number(i), i + 1);
    appended.add(number(7), 700001);  // the same number appended again after an undo
    // IDs out of reach of the first one appended (given by hand far apart).
    appended.add(number(added + 500), qint64(1) << 40);
    appended.add(number(added + 501), -3);
    const auto ids = [&](int i) {
        std::vector<qint64> found;
        appended.find(number(i), [&](qint64 id) {
            found.push_back(id);
            return false;
        });
        return found;
    };
    for (const int i : {0, 1, 262143, 524287, 524288, added - 1}) {
        const std::vector<qint64> found = ids(i);
        EXPECT_NE(std::find(found.begin(), found.end(), qint64(i) + 1), found.end()) << i;
    }
    const std::vector<qint64> again = ids(7);
    EXPECT_NE(std::find(again.begin(), again.end(), qint64(8)), again.end());
    EXPECT_NE(std::find(again.begin(), again.end(), qint64(700001)), again.end());
    EXPECT_EQ(ids(added + 500), std::vector<qint64>{qint64(1) << 40});
    EXPECT_EQ(ids(added + 501), std::vector<qint64>{-3});
    for (const int i : {added, added + 1, added + 12345}) EXPECT_TRUE(ids(i).empty()) << i;
}

// A number's hash is the same from its text and from its Latin-1 bytes, for every length (each
// count of whole words and of units left over) and every Latin-1 byte; the normal numbers of a
// region's sheet hash apart and fill the low bits the tables index by evenly.
TEST(PlotNumberFilter, ANumberHashesAlikeAsTextAndAsBytesAndNumbersHashApart) {
    std::mt19937 random(7);
    for (int length = 0; length <= 70; ++length) {
        for (int i = 0; i < 20; ++i) {
            std::string bytes;
            for (int k = 0; k < length; ++k) bytes.push_back(static_cast<char>(1 + random() % 255));
            EXPECT_EQ(PlotNumberFilter::hashOfLatin1(bytes),
                      PlotNumberFilter::hashOf(QString::fromLatin1(bytes.data(), qsizetype(bytes.size()))))
                << length;
        }
    }
    std::unordered_set<std::uint64_t> hashes;
    std::vector<int> buckets(1 << 12);
    constexpr int kNumbers = 200000;
    for (int n = 0; n < kNumbers; ++n) {
        char normal[32];
        const int size = std::snprintf(normal, sizeof normal, "61:%02d:%07d:%04d", n % 50, n / 50, n % 7919);
        const std::uint64_t hash = PlotNumberFilter::hashOfLatin1(std::string_view(normal, std::size_t(size)));
        hashes.insert(hash);
        ++buckets[hash & (buckets.size() - 1)];
    }
    EXPECT_EQ(hashes.size(), std::size_t(kNumbers));
    // About 49 a bucket: none far from it.
    for (const int b : buckets) EXPECT_LT(std::abs(b - kNumbers / int(buckets.size())), 40);
}
