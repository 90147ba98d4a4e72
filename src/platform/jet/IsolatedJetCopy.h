#pragma once
#include <QString>
#include <QStringList>
#include <string>

namespace velm::db {
class Connection;
}

namespace velm::jet {

// Copies the named tables of a Jet file into `dst` the way an outside file must be read: in the
// reader program (platform/ReaderProcess.h), which copies them into an in-memory SQLite database and hands its
// image back through a pipe. Whatever a damaged file makes the reader library do there - crash, overrun,
// loop - this process gets a JetFileDamaged naming the file instead.
// Throws JetError when the file lacks a table or a table holds no rows, JetFileDamaged when it
// cannot be read through, and db::DbError when SQLite fails here.
// `program` is the reader to start; by default the one installed beside this program.
void CopyJetTablesIsolated(const QString& path, const QStringList& tables, db::Connection& dst,
                           const std::string& program = std::string());

// The reader program's side of that copy, for the kind "jet": reads the tables of `path` and
// writes its report to `fd`. Returns the exit status.
int ServeJetCopy(const QString& path, const QStringList& tables, int fd);

// How long the reader may take before it is stopped and the file counted as damaged.
constexpr int kJetReaderTimeLimitSeconds = 600;

}  // namespace velm::jet
