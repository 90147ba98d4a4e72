/*
 * Edits plots and segments in the project's Parcels and Segments tables: bulk deletion of a
 * register list's plots, single deletes, counts, and linking plots to segments by their
 * calculation code. Work that changes several rows runs in a db::Transaction that commits at the
 * end, so an exception or an early return leaves nothing changed. The bulk delete first copies the
 * list's keys into a temporary table, then deletes by those keys in slices, reporting progress and
 * checking for cancellation between slices.
 */
#include "RegisterEdits.h"
#include "platform/db/Connection.h"
#include <stdexcept>

namespace velm::registers {

DeleteResult DeleteListedPlots(db::Connection& c, const ListQuery& list, const RunControl& control) {
    DeleteResult result;
    db::Transaction t(c);
    // The keys are taken once, so that the deletes never change what is being read.
    c.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS DeleteKeys (ID INTEGER PRIMARY KEY)"));
    // The temporary table can outlive one call on the same connection, so rows left by an earlier
    // call are cleared before new keys go in.
    c.exec(QStringLiteral("DELETE FROM temp.DeleteKeys"));
    {
        db::Statement keys = c.prepare(QStringLiteral("INSERT INTO temp.DeleteKeys (ID) SELECT %1 FROM (%2)")
                                           .arg(db::quoteIdentifier(list.keyColumn), list.sql));
        // Only the parameters this statement actually names are bound.
        BindParams(keys, list.params);
        keys.exec();
    }
    const qint64 total = c.scalar(QStringLiteral("SELECT COUNT(*) FROM temp.DeleteKeys")).toLongLong();
    // In slices, so that progress shows and a cancel is heard between them.
    constexpr qint64 kSlice = 5000;
    db::Statement slice = c.prepare(QStringLiteral(
        "DELETE FROM Parcels WHERE ID IN (SELECT ID FROM temp.DeleteKeys WHERE ID > ?1 ORDER BY ID LIMIT ?2)"));
    db::Statement sliceEnd =
        c.prepare(QStringLiteral("SELECT MAX(ID) FROM (SELECT ID FROM temp.DeleteKeys WHERE ID > ?1 ORDER BY ID LIMIT ?2)"));
    // Keyset paging: each slice takes the next kSlice keys above `after`, and that slice's largest
    // key becomes the next lower bound; the start is below every key.
    qint64 after = std::numeric_limits<qint64>::min(), done = 0;
    while (done < total) {
        if (control.cancelled()) {
            result.cancelled = true;
            c.exec(QStringLiteral("DELETE FROM temp.DeleteKeys"));
            return result;  // the transaction rolls back
        }
        control.report(int(done), int(total));
        sliceEnd.reset();
        sliceEnd.bind(1, after);
        sliceEnd.bind(2, kSlice);
        sliceEnd.step();
        const qint64 last = sliceEnd.int64(0);
        sliceEnd.reset();
        slice.reset();
        slice.bind(1, after);
        slice.bind(2, kSlice);
        result.deleted += slice.exec();
        // Counts whole slices, so it can pass total: with 12000 keys it goes 5000, 10000, 15000,
        // giving three slices and progress reports at 0, 5000 and 10000.
        done += kSlice;
        after = last;
    }
    c.exec(QStringLiteral("DELETE FROM temp.DeleteKeys"));
    control.report(int(total), int(total));
    t.commit();
    return result;
}

int DeletePlot(db::Connection& c, qint64 plotId) {
    return c.exec(QStringLiteral("DELETE FROM Parcels WHERE ID = ?1"), {plotId});
}

qint64 PlotCountUnder(const db::Connection& c, const QString& kladrPattern) {
    return c.scalar(QStringLiteral("SELECT COUNT(ID) FROM Parcels WHERE KLADR LIKE ?1"), {kladrPattern}).toLongLong();
}

qint64 SegmentPlotCount(const db::Connection& c, qint64 segmentId) {
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE SegmentID = ?1"), {segmentId}).toLongLong();
}

int DeleteSegment(db::Connection& c, qint64 segmentId) {
    db::Transaction t(c);
    // Plots are detached before the segment row is deleted, so no plot keeps the ID of a segment
    // that is gone.
    const int detached = c.exec(QStringLiteral("UPDATE Parcels SET SegmentID = NULL WHERE SegmentID = ?1"), {segmentId});
    c.exec(QStringLiteral("DELETE FROM Segments WHERE ID = ?1"), {segmentId});
    t.commit();
    return detached;
}

void AssignSegment(db::Connection& c, qint64 plotId, qint64 segmentId) {
    c.exec(QStringLiteral("UPDATE Parcels SET SegmentID = ?1 WHERE ID = ?2"), {segmentId, plotId});
}

int SyncPlotSegments(db::Connection& c) {
    // The check ignores case, as SQLite does for column names.
    if (!c.columnNames(QStringLiteral("Parcels")).contains(QStringLiteral("CodeCalcVRI2"), Qt::CaseInsensitive))
        throw std::runtime_error("В таблице Parcels нет столбца CodeCalcVRI2: участкам не с чем сопоставить сегменты");
    // Compares the plot's code as text; when several segments share a code, MIN takes the one with
    // the lowest ID.
    const QString segmentOfPlot = QStringLiteral(
        "(SELECT MIN(Segments.ID) FROM Segments WHERE Segments.CodeCalcVRI = CAST(Parcels.CodeCalcVRI2 AS TEXT))");
    db::Transaction t(c);
    // IS NOT also treats a NULL SegmentID as different, so the count covers only plots whose
    // segment really changed: a plot already on segment 3 that maps to 3 is neither written nor
    // counted.
    const int changed = c.exec(QStringLiteral("UPDATE Parcels SET SegmentID = %1 "
                                              "WHERE IFNULL(CAST(CodeCalcVRI2 AS TEXT), '') <> '' AND %1 IS NOT NULL "
                                              "AND SegmentID IS NOT %1")
                                   .arg(segmentOfPlot),
                               {});
    t.commit();
    return changed;
}

}  // namespace velm::registers
