#pragma once
#include <QString>
#include <exception>
#include <string>

namespace velm::db {

// The text a user is shown for a failure: a database engine's failure in Russian by its result
// code, whatever the code (the engine's English and the statement go to the log only); any other
// failure, and a DbError of the program's own (code 0), by its own message.
QString UserErrorText(const std::exception& e);

// The reason alone, from the engine's result code and the system's error number behind it (0
// when none): "недостаточно места на диске" for a full disk or quota, and the like. Empty for
// code 0 alone (no engine failure). The engine's message, where given, names what a refused
// statement missed (a table, a column, a function the schema may not call).
QString EngineErrorReason(int code, int systemError, const std::string& message = {});

// Why the engine could not write a file other than the open project (a copy of it, a compacted
// file), or read a file before it is opened as the project: the disk's reason where there is one
// ("недостаточно места на диске"), the failure's text otherwise.
QString CopyFailureReason(const std::exception& e);

}  // namespace velm::db
