#pragma once
#include <stdexcept>
#include <string>

namespace velm::jet {

// A Jet file that cannot be opened or read, or a database file of neither known kind.
class JetError : public std::runtime_error {
public:
    explicit JetError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace velm::jet
