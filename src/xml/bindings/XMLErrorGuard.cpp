#include "xml/bindings/XMLErrorGuard.h"

#include <libxml/globals.h>

namespace velm::xml {

namespace {
void IgnoreGeneric(void*, const char*, ...) {}
}  // namespace

XMLErrorGuard::XMLErrorGuard()
    : m_oldStructured(xmlStructuredError),
      m_oldStructuredContext(xmlStructuredErrorContext),
      m_oldGeneric(xmlGenericError),
      m_oldGenericContext(xmlGenericErrorContext)
{
    xmlSetStructuredErrorFunc(this, &XMLErrorGuard::OnError);
    xmlSetGenericErrorFunc(this, IgnoreGeneric);
}

XMLErrorGuard::~XMLErrorGuard()
{
    xmlSetStructuredErrorFunc(m_oldStructuredContext, m_oldStructured);
    xmlSetGenericErrorFunc(m_oldGenericContext, m_oldGeneric);
}

void XMLErrorGuard::OnError(void* guard, xmlErrorPtr error)
{
    if (!guard || !error || error->level < XML_ERR_ERROR)
        return;
    QString message = QString::fromUtf8(error->message ? error->message : "XML error").trimmed();
    if (error->line > 0)
        message = QStringLiteral("line %1: %2").arg(error->line).arg(message);
    static_cast<XMLErrorGuard*>(guard)->Record(message);
}

void XMLErrorGuard::Record(const QString& message)
{
    if (m_first.isEmpty())
        m_first = message;
}

}  // namespace velm::xml
