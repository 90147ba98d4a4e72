#pragma once
// The register settings as a connection last read them, for callers that ask on every enabling
// pass of the window. They are read from the project again once the connection has changed
// anything since (the project variables are written through the connection that reads them), on
// another connection, or when asked to reload (a list composed anew, a project opened again).
#include "RegisterSettings.h"
#include "platform/db/Connection.h"

namespace velm::registers {

class RegisterSettingsCache {
public:
    const RegisterSettings& Read(const db::Connection& c) {
        if (c.handle() != handle_ || sqlite3_total_changes64(c.handle()) != changes_) Reload(c);
        return settings_;
    }
    const RegisterSettings& Reload(const db::Connection& c) {
        settings_ = ReadRegisterSettings(c);
        handle_ = c.handle();
        changes_ = handle_ ? sqlite3_total_changes64(handle_) : 0;
        return settings_;
    }

private:
    sqlite3* handle_ = nullptr;
    sqlite3_int64 changes_ = 0;  // the connection's count of changed rows at the read
    RegisterSettings settings_;
};

}  // namespace velm::registers
