#pragma once
#include "DbError.h"
#include <string>

struct sqlite3;

namespace velm::db {

// A failure of the engine behind which the system gave a reason (errno): a full disk, a quota,
// a failing sector, a folder without rights. Caught as any DbError; the user's message takes
// the system's reason from it (DbErrorText.h).
class DbSystemError : public DbError {
public:
    DbSystemError(const std::string& message, int code, int systemError)
        : DbError(message, code), systemError_(systemError) {}
    int systemError() const { return systemError_; }

private:
    int systemError_;
};

// The system's reason behind an engine's failure; 0 when it gave none.
inline int SystemErrorOf(const DbError& e) {
    const auto* withReason = dynamic_cast<const DbSystemError*>(&e);
    return withReason ? withReason->systemError() : 0;
}

// The system's reason behind a failure the engine reports as damage: the system's file layer turns
// a read the disk refused (a failing sector, EIO) into "database disk image is malformed" and
// records no reason with the connection, only with the main database file it failed to read.
// 0 when the file holds no such reason, and the engine's word about damage is about the content.
int DiskReadErrorBehindDamage(::sqlite3* db);

// The result code and the system's reason of the engine's failure `rc` on `db`, as it is to be
// told: a read the disk refused is a read error with the disk's reason, whatever the engine
// made of it (never damage of the file).
struct EngineFailure {
    int code;
    int systemError;
};
EngineFailure EngineFailureOf(::sqlite3* db, int rc);

// Throws the engine's failure `code` with its message, keeping the system's reason when there is one.
[[noreturn]] inline void ThrowEngineFailure(const std::string& message, int code, int systemError) {
    if (systemError != 0) throw DbSystemError(message, code, systemError);
    throw DbError(message, code);
}

// Throws the engine's failure `rc` on `db` as EngineFailureOf tells it, with `message`.
[[noreturn]] void ThrowEngineFailure(::sqlite3* db, const std::string& message, int rc);

}  // namespace velm::db
