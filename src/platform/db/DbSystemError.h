#pragma once
#include "DbError.h"

namespace velm::db {

// A failure of the engine behind which the system gave a reason (errno): a full disk, a quota,
// a failing sector, a folder without rights. Caught as any DbError; the user's message takes
// the system's reason from it (DbErrorText.h).
class DbSystemError : public DbError {
public:
    DbSystemError(const std::string& message, int code, int systemError) : DbError(message, code), systemError_(systemError) {}
    int systemError() const { return systemError_; }

private:
    int systemError_;
};

// The system's reason behind an engine's failure; 0 when it gave none.
inline int SystemErrorOf(const DbError& e) {
    const auto* withReason = dynamic_cast<const DbSystemError*>(&e);
    return withReason ? withReason->systemError() : 0;
}

// Throws the engine's failure `code` with its message, keeping the system's reason when there is one.
[[noreturn]] inline void ThrowEngineFailure(const std::string& message, int code, int systemError) {
    if (systemError != 0) throw DbSystemError(message, code, systemError);
    throw DbError(message, code);
}

}  // namespace velm::db
