#pragma once
#include <QString>

namespace velm::db {

// The refusal the program's own schema raises from its triggers when a written row names a parent
// row that is not there; the message names the parent table only, so that a caller can tell which
// column is wrong. UserErrorText tells this text, and no other a trigger raises, in its own words:
// a trigger a project brought along speaks by its kind, never with the program's voice.
QString MissingParentRefusal(const QString& parentTable);

}  // namespace velm::db
