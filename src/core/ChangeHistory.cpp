/*
 * Records audited user operations as rows of the Logs table. CurrentOperation is shared:
 * LogAterPost counts each posted record and moves its end time. LogOperation completes an
 * operation and passes it to WriteLogRecord. WriteLogRecord looks both names up in the Objects and
 * Operations vocabularies, inserts the row, then clears the times and the count.
 */
#include "ChangeHistory.h"
#include "DataMode.h"
#include "platform/db/Connection.h"

namespace velm {

BASE_OPERATION CurrentOperation;

void BASE_OPERATION::Begin(const QDateTime& start) {
    Start = start;
    End = QDateTime();
    Count = 0;
}

void LogAterPost() {
    CurrentOperation.Count += 1;
    CurrentOperation.End = QDateTime::currentDateTime();
}

void LogOperation(BASE_OPERATION& op, const QString& objectName, const QString& operationName, int count,
                  const QDateTime& start, const QDateTime& end) {
    const QString keptObject = op.ObjectProgName;
    if (!objectName.isEmpty()) op.ObjectProgName = objectName;
    if (!operationName.isEmpty()) op.OperationProgName = operationName;
    // Begin also clears End and Count, and both are set again just below.
    if (start.isValid()) op.Begin(start);
    op.Count = count;
    op.End = end.isValid() ? end : QDateTime::currentDateTime();
    // Puts the kept object name back when WriteLogRecord returns or throws, so a given objectName
    // reaches this row only.
    struct RestoreObject {
        BASE_OPERATION& op;
        const QString& kept;
        bool active;
        ~RestoreObject() { if (active) op.ObjectProgName = kept; }
    } restore{op, keptObject, !objectName.isEmpty()};
    WriteLogRecord(op);
}

namespace {
// Exact, case-sensitive lookup of a program name in a vocabulary table; -1 when absent.
qint64 vocabularyId(const db::Connection& c, const char* table, const QString& progName) {
    const QVariant id = c.scalar(QStringLiteral("SELECT ID FROM %1 WHERE ProgName = ?1 COLLATE BINARY").arg(QLatin1String(table)),
                                 {progName});
    return id.isValid() ? id.toLongLong() : -1;
}
}  // namespace

void WriteLogRecord(BASE_OPERATION& op) {
    if (dm && dm->HistoryAvailable() && op.Start.isValid() && op.End.isValid() && !op.ObjectProgName.isEmpty() &&
        !op.OperationProgName.isEmpty()) {
        const db::Connection& c = dm->ADOConnection;
        const qint64 objectId = vocabularyId(c, "Objects", op.ObjectProgName);
        const qint64 operationId = vocabularyId(c, "Operations", op.OperationProgName);
        // A name missing from its vocabulary gives -1, so no row is written.
        if (objectId > 0 && operationId > 0) {
            c.exec(QStringLiteral("INSERT INTO Logs (Comp, CompUser, BaseUser, ObjectID, OperationID, StartTime, "
                                  "EndTime, \"Count\") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
                   {ComputerName.left(29), WindowsUserName.left(29), DatabaseUserName.left(29), objectId, operationId,
                    op.Start, op.End, op.Count});
        }
    }
    // Reached whether or not a row was written, but not when the insert throws.
    op.Start = QDateTime();
    op.End = QDateTime();
    op.Count = 0;
}

}  // namespace velm
