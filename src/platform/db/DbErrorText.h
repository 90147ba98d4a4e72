#pragma once
#include <QString>
#include <exception>

namespace velm::db {

// The text a user is shown for a failure: a database engine's failure in Russian by its result
// code (the engine's own English text is kept only for codes without a translation), any other
// failure by its own message.
QString UserErrorText(const std::exception& e);

}  // namespace velm::db
