/*
 * Tests for the register's edit operations: deleting the plots a register list names, deleting a
 * segment, and linking plots to segments by their use code. Each test builds a fresh
 * RegisterProject from the template and seeds it through its helpers or raw SQL. It then calls one
 * operation and reads row counts or single plot columns back through the same connection. The
 * failure cases check that a throwing or cancelled operation leaves the stored rows as they were.
 */
#include "RegisterProject.h"
#include "registers/calc/RegisterEdits.h"
#include <gtest/gtest.h>

using namespace velm::registers;

namespace {
// Splices the table name into the SQL text, so it is only given fixed table names from these
// tests.
qint64 count(RegisterProject& p, const char* table) {
    return p.db.scalar(QString("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
}
}  // namespace

TEST(RegisterEdits, DeleteAllDeletesExactlyTheListedPlots) {
    RegisterProject p;
    p.addPlot({"34:01:1:1", 2, 10, kDistrictA});
    p.addPlot({"34:01:1:2", 1, 30, kDistrictA});
    const qint64 keptInA = p.addPlot({"34:01:1:3", 5, 20, kDistrictA});
    p.addPlot({"34:02:1:1", 2, 10, kDistrictB});
    ListRequest r;
    r.kladrCode = kDistrictA;
    // The OR must stay inside the district restriction. In district A the first plot (CalcNo 2)
    // and the second (area 30) match, while the third (type 5, area 20) does not, and district B's
    // plot is outside the address. That gives 2 deleted and 2 left.
    r.filter = "CalcNo = 2 OR Area > 25";
    const auto result = DeleteListedPlots(p.db, BuildRegisterList(p.db, p.settings(), r));
    EXPECT_EQ(result.deleted, 2);
    EXPECT_EQ(count(p, "Parcels"), 2);
    EXPECT_EQ(count(p, "Type1"), 0);  // the type rows went with their plots
    EXPECT_EQ(count(p, "Type2"), 1);
    EXPECT_FALSE(p.plotValue(keptInA, "ID").isNull());
}

TEST(RegisterEdits, CancelledDeleteAllDeletesNothing) {
    RegisterProject p;
    // Inserts 12000 type-2 plots in district A through a recursive CTE, so the deletion is long
    // enough to report progress before it ends.
    p.db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
              "INSERT INTO Parcels (CadastralNo2, CalcNo, KLADR) SELECT 'x', 2, ?1 FROM n", {kDistrictA});
    std::atomic<bool> cancel{false};
    RunControl control;
    control.cancel = &cancel;
    // Asks to cancel as soon as any progress is reported, so the deletion stops partway; the
    // expected count shows that none of the partial work is kept.
    control.progress = [&](int done, int, const QString&) {
        if (done > 0) cancel = true;
    };
    const auto result = DeleteListedPlots(p.db, BuildRegisterList(p.db, p.settings(), {}), control);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(count(p, "Parcels"), 12000);
    // A second run without a control deletes all 12000, which shows the cancelled run left every
    // row in place.
    EXPECT_EQ(DeleteListedPlots(p.db, BuildRegisterList(p.db, p.settings(), {})).deleted, 12000);
}

TEST(RegisterEdits, DeleteSegmentDetachesItsPlots) {
    RegisterProject p;
    p.db.exec("INSERT INTO Segments (ID, NameVRI, SegmentNo) VALUES (7, 'Сельхоз', 1), (8, 'Жилье', 2)");
    std::vector<qint64> plots;
    for (int i = 0; i < 3; ++i) plots.push_back(p.addPlot({QString("34:01:1:%1").arg(i), 2}));
    const qint64 other = p.addPlot({"34:01:2:1", 2});
    for (qint64 id : plots) AssignSegment(p.db, id, 7);
    AssignSegment(p.db, other, 8);
    EXPECT_EQ(SegmentPlotCount(p.db, 7), 3);
    // The returned 3 is the number of plots segment 7 held; the plot linked to segment 8 is
    // untouched.
    EXPECT_EQ(DeleteSegment(p.db, 7), 3);
    EXPECT_EQ(SegmentPlotCount(p.db, 7), 0);
    EXPECT_TRUE(p.plotValue(plots[0], "SegmentID").isNull());
    EXPECT_EQ(p.plotValue(other, "SegmentID").toLongLong(), 8);
    EXPECT_EQ(count(p, "Segments"), 1);
}

TEST(RegisterEdits, FailedSegmentDeleteKeepsThePlotsAttached) {
    RegisterProject p;
    p.db.exec("INSERT INTO Segments (ID, NameVRI, SegmentNo) VALUES (7, 'Сельхоз', 1)");
    const qint64 plot = p.addPlot({"34:01:1:1", 2});
    AssignSegment(p.db, plot, 7);
    // The trigger makes every delete on Segments abort, so DeleteSegment must throw, and the
    // plot's link must survive the failure.
    p.db.exec("CREATE TRIGGER keep BEFORE DELETE ON Segments BEGIN SELECT RAISE(ABORT, 'kept'); END");
    EXPECT_ANY_THROW(DeleteSegment(p.db, 7));
    EXPECT_EQ(p.plotValue(plot, "SegmentID").toLongLong(), 7);
}

TEST(RegisterEdits, SegmentSynchronisationLinksPlotsByTheirUseCode) {
    RegisterProject p;
    // Project files that carry the plot's own use code.
    p.db.exec("ALTER TABLE Parcels ADD COLUMN CodeCalcVRI2 TEXT");
    p.db.exec("INSERT INTO Segments (ID, NameVRI, CodeCalcVRI, SegmentNo) VALUES (7, 'Сельхоз', '1', 1), "
              "(8, 'Жилье', '2', 2), (9, 'Жилье ещё', '2', 3), (10, 'Без кода', '', 4)");
    // Segments 8 and 9 share code '2', and segment 10 has an empty code. Only three rows change:
    // the plot with code '1' and no segment (to 7), the code-'2' plot on 7 (to 8), and the numeric
    // 1 (to 7). The plot already on 8 is not counted.
    struct Case {
        const char* name;
        QVariant code;
        QVariant segmentBefore;
        QVariant segmentAfter;
    } cases[] = {
        {"matching code", "1", QVariant(), 7},
        {"two segments with the code: the first", "2", 7, 8},
        {"already linked", "2", 8, 8},
        {"a code that no segment has", "5", 7, 7},
        {"no code", QVariant(), 9, 9},
        {"empty code", "", QVariant(), QVariant()},
        {"a number stored as the code", 1, QVariant(), 7},
    };
    std::vector<qint64> ids;
    for (const Case& c : cases) {
        const qint64 id = p.addPlot({QString("34:01:1:%1").arg(ids.size()), 2});
        p.db.exec("UPDATE Parcels SET CodeCalcVRI2 = ?1, SegmentID = ?2 WHERE ID = ?3", {c.code, c.segmentBefore, id});
        ids.push_back(id);
    }
    EXPECT_EQ(SyncPlotSegments(p.db), 3);
    for (size_t i = 0; i < ids.size(); ++i) {
        const QVariant segment = p.plotValue(ids[i], "SegmentID");
        if (cases[i].segmentAfter.isNull()) EXPECT_TRUE(segment.isNull()) << cases[i].name;
        else EXPECT_EQ(segment.toLongLong(), cases[i].segmentAfter.toLongLong()) << cases[i].name;
    }
}

// Without the CodeCalcVRI2 column the sync must throw an error that names that column and link
// nothing.
TEST(RegisterEdits, SegmentSynchronisationRefusesPlotsWithoutTheirUseCode) {
    RegisterProject p;
    p.db.exec("INSERT INTO Segments (ID, NameVRI, CodeCalcVRI, SegmentNo) VALUES (7, 'Сельхоз', '1', 1)");
    const qint64 id = p.addPlot({"34:01:1:1", 2});
    try {
        SyncPlotSegments(p.db);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("CodeCalcVRI2"));
    }
    EXPECT_TRUE(p.plotValue(id, "SegmentID").isNull());
}
