#pragma once
#include <QString>

namespace velm::db {

class Command;
class DataSet;

// Guarded calls of dataset and command operations. A database failure passes on as its DbError
// (a std::runtime_error), told to the user by its kind (DbErrorText.h); any other exception
// passes unchanged. An operation refused by a handler that has already told the
// user (SilentAbort) is raised as SilentAbort, so that the caller's own operation ends too
// without a second message.
void OpenChecked(DataSet& ds);
void PostChecked(DataSet& ds);
void DeleteChecked(DataSet& ds);
int ExecCommandChecked(Command& command);

// Re-opens a dataset and puts it back on the record number it had, or on its last record
// when there are fewer records now. A non-empty text replaces the SQL of a query dataset.
// Nothing happens for a null or closed dataset.
void ReopenKeepRecNo(DataSet* ds, const QString& newSql = QString());

}  // namespace velm::db
