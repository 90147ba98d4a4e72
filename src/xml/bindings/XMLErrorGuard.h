#pragma once
// While alive, libxml2's messages on this thread go to this guard instead of stderr; the
// first error is kept for the exception that reports it.

#include <QString>

#include <libxml/xmlerror.h>

namespace velm::xml {

class XMLErrorGuard {
public:
    XMLErrorGuard();
    ~XMLErrorGuard();
    XMLErrorGuard(const XMLErrorGuard&) = delete;
    XMLErrorGuard& operator=(const XMLErrorGuard&) = delete;

    // Structured error channel; the context is the guard.
    static void OnError(void* guard, xmlErrorPtr error);
    void Record(const QString& message);
    bool HasError() const { return !m_first.isEmpty(); }
    QString FirstError() const { return m_first; }

private:
    QString m_first;
    xmlStructuredErrorFunc m_oldStructured;
    void* m_oldStructuredContext;
    xmlGenericErrorFunc m_oldGeneric;
    void* m_oldGenericContext;
};

// The user's messages when an outside XML file is not read, each naming the file.
QString XmlUnreadable(const QString& fileName, const QString& reason);  // "... не является читаемым документом XML: reason."
QString XmlCannotOpen(const QString& fileName);
QString XmlOutOfMemory(const QString& fileName);
// The reason when the parser gives none of its own.
QString XmlNotWellFormed();
// An element of the list read as a value holds more than one text: `element` is its qualified name.
QString XmlNotSingleText(const QString& element);

}  // namespace velm::xml
