#pragma once
#include <QString>
#include <exception>

namespace velm::db {

// The text a user is shown for a failure: a database engine's failure in Russian by its result
// code (the engine's own English text is kept only for codes without a translation), any other
// failure by its own message.
QString UserErrorText(const std::exception& e);

// The reason alone, from the engine's result code and the system's error number behind it (0
// when none): "недостаточно места на диске" for a full disk or quota, and the like. Empty for a
// code without a translation.
QString EngineErrorReason(int code, int systemError);

// Why the engine could not write a file other than the open project (a copy of it, a compacted
// file), or read a file before it is opened as the project: the disk's reason where there is one
// ("недостаточно места на диске"), the failure's text otherwise.
QString CopyFailureReason(const std::exception& e);

}  // namespace velm::db
