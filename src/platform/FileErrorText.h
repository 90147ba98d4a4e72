#pragma once
#include <QString>

namespace velm {

// Why a file could not be written or read, in the user's words: one vocabulary for every writer
// of the program (projects and their copies, workbooks, XML files, the data fund). The system's
// own English texts are never shown.

// The reason for a system error number (errno): "недостаточно места на диске" and the like. A
// number that only the program's own misuse of a call brings (a descriptor it does not have) is
// told as the program's internal error, never as the system's.
QString SystemErrorReason(int error);

// The message of a writer that failed: the file the user chose and the reason.
QString FileWriteFailure(const QString& file, const QString& reason);

}  // namespace velm
