#pragma once
#include "DbError.h"
#include <QString>
#include <exception>

namespace velm::db {

// Ends the current dataset operation without a message: the user has already been told
// (a validator showed its text and put the grid on the column). Dataset operations catch it
// and report failure through their result, leaving the record as it was (still in edit when a
// post was refused). It is deliberately not a std::runtime_error, so that handlers which show
// the text of runtime errors do not show this one.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void abortSilently() { throw SilentAbort(); }

// A failure that concerns one field (a required value missing, a text that does not convert,
// a read-only field written). Carries the field name so that a page can put its grid on it.
class FieldError : public DbError {
public:
    FieldError(const QString& message, const QString& fieldName)
        : DbError(message.toStdString()), fieldName_(fieldName) {}
    const QString& fieldName() const { return fieldName_; }

private:
    QString fieldName_;
};

}  // namespace velm::db
