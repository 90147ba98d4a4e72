#pragma once
#include <QDateTime>
#include <QString>

namespace velm {

namespace db { class Connection; }

// One audited user operation: who did what, when, and to how many records.
struct BASE_OPERATION {
    QDateTime Start;            // invalid = not started
    QString ObjectProgName;     // matched against Objects.ProgName
    QString OperationProgName;  // matched against Operations.ProgName
    QString Reserved;           // kept empty
    QDateTime End;              // invalid = none
    int Count = 0;

    void Begin(const QDateTime& start);
};

// The operation being recorded by the shell (one per run).
extern BASE_OPERATION CurrentOperation;

// After-post handler of the logged datasets: counts one record and moves the end time.
void LogAterPost();

// Completes `op` and writes it. A non-empty objectName applies to this one row only; a
// non-empty operationName stays in `op`. Times before 0.1 days (invalid) mean "keep"/"now".
void LogOperation(BASE_OPERATION& op, const QString& objectName, const QString& operationName, int count,
                  const QDateTime& start = {}, const QDateTime& end = {});

// Writes the row when the history tables are available, both times are set and both names are
// listed in the vocabularies; then resets the times and the count (the names stay). Errors while
// appending reach the caller, with the counters left as they were.
void WriteLogRecord(BASE_OPERATION& op);

}  // namespace velm
