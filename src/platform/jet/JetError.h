#pragma once
#include <stdexcept>
#include <string>

namespace velm::jet {

// A Jet file that cannot be opened or read, or a database file of neither known kind.
class JetError : public std::runtime_error {
public:
    explicit JetError(const std::string& what) : std::runtime_error(what) {}
};

// A file that claims to be a Jet database but whose structures do not hold together: a value
// reaching past its row or page, a definition that cannot be read, fewer rows than the file
// declares, or a reader that did not survive the file.
class JetFileDamaged : public JetError {
public:
    explicit JetFileDamaged(const std::string& what) : JetError(what) {}
};

}  // namespace velm::jet
