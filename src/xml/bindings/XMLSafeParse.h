#pragma once
// Parsing XML files that come from outside the program.

#include <QString>

#include <libxml/tree.h>

namespace velm::xml {

// Initialises libxml2 once for the process; its documents may then be made on any thread.
void EnsureLibxmlReady();

// Parses the file into a new libxml2 document (the caller frees it). Input may be UTF-8 or
// any encoding its declaration names (windows-1251 included). No network access, no DTD
// loading, no entity substitution beyond libxml2's defaults; a document that declares an
// external entity, or that makes libxml2 reach for any outside resource, is refused.
// Whitespace-only text between elements is dropped. Raises EXMLDocError naming the file
// and the parser's first error.
xmlDocPtr SafeParseFile(const QString& fileName);

class XMLErrorGuard;
// While alive, every parser of this thread (a streaming reader too) is refused any outside
// resource: a request is recorded in the guard and stops the parser.
class OutsideResourcesRefused {
public:
    explicit OutsideResourcesRefused(XMLErrorGuard& guard);
    ~OutsideResourcesRefused();
    OutsideResourcesRefused(const OutsideResourcesRefused&) = delete;
    OutsideResourcesRefused& operator=(const OutsideResourcesRefused&) = delete;

private:
    XMLErrorGuard* m_previous;
};

}  // namespace velm::xml
