/*
 * Redirects libxml2's error output to an XMLErrorGuard for as long as the guard lives, and builds
 * the user's messages for outside XML files that cannot be read. The constructor saves the current
 * structured and generic handlers and installs its own, and the destructor puts the saved ones
 * back, so nested guards must end in the reverse order they began. Each error reaches OnError,
 * which turns it into a message carrying the line and column when they are known. Record keeps
 * only the first message, which HasError and FirstError report.
 */
#include "xml/bindings/XMLErrorGuard.h"

#include <QFileInfo>
#include <libxml/globals.h>

namespace velm::xml {

namespace {
// Generic messages are dropped entirely, so only the structured channel can record anything.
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
    // Warnings are below XML_ERR_ERROR and are ignored, so a document that only draws warnings
    // leaves the guard empty.
    if (!guard || !error || error->level < XML_ERR_ERROR)
        return;
    // The parser words its faults in English only: the user is told where the fault is, and what
    // it is for the one fault that is no slip of the pen (an entity bomb).
    QString message = error->code == XML_ERR_ENTITY_LOOP
                          ? QStringLiteral("ссылки на сущности зациклены или раскрываются слишком много раз")
                          : XmlNotWellFormed();
    if (error->line > 0 && error->int2 > 0)
        message = QStringLiteral("строка %1, столбец %2: %3").arg(error->line).arg(error->int2).arg(message);
    else if (error->line > 0)
        message = QStringLiteral("строка %1: %2").arg(error->line).arg(message);
    static_cast<XMLErrorGuard*>(guard)->Record(message);
}

void XMLErrorGuard::Record(const QString& message)
{
    // Later errors are usually consequences of the first one, so only the first is kept; the
    // messages built above are never empty.
    if (m_first.isEmpty())
        m_first = message;
}

QString XmlUnreadable(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Файл \"%1\" не является читаемым документом XML: %2.").arg(fileName, reason);
}

QString XmlCannotOpen(const QString& fileName)
{
    // Tells a missing file apart from one that exists but could not be opened.
    return QFileInfo::exists(fileName) ? QStringLiteral("Не удалось открыть файл \"%1\" для чтения.").arg(fileName)
                                       : QStringLiteral("Файл \"%1\" не найден.").arg(fileName);
}

QString XmlOutOfMemory(const QString& fileName)
{
    return QStringLiteral("Файл \"%1\" не прочитан: не хватило памяти.").arg(fileName);
}

QString XmlNotWellFormed() { return QStringLiteral("документ составлен с ошибками разметки"); }

QString XmlNotSingleText(const QString& element)
{
    return QStringLiteral("элемент \"%1\" должен содержать только текст").arg(element);
}

}  // namespace velm::xml
