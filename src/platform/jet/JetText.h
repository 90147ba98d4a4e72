#pragma once
#include <cstddef>
#include <string>

namespace velm::jet {

// Decodes the bytes of a Jet 4 text value into UTF-8. The value is either plain UTF-16LE, or
// "compressed": it starts with FF FE and then switches between one-byte characters (code
// points below 256) and two-byte characters at every zero byte. Unpaired surrogates become
// U+FFFD.
void DecodeJet4Text(const unsigned char* bytes, std::size_t size, std::string& utf8);

}  // namespace velm::jet
