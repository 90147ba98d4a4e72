#pragma once
#include <stdexcept>
#include <string>

namespace velm::db {

// Any failure reported by the database engine. The message is the engine's own text,
// prefixed with nothing, so that callers can translate table names in it.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& message, int code = 0)
        : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

}  // namespace velm::db
