/*
 * Parses files from outside the program with libxml2 and refuses every outside resource. A
 * thread-local pointer to an error guard is set for the parse, or by OutsideResourcesRefused.
 * While it is set, the process-wide entity loader refuses each request and stops the parser, the
 * SAX handlers refuse external entity declarations, and a counting reader stops when one element
 * has too many attributes. Each refusal is recorded in the guard, and SafeParseFile raises an
 * EXMLDocError from the first recorded error. The loader is installed once per process, so
 * InstallLoader must run before any parse meant to be guarded.
 */
#include "xml/bindings/XMLSafeParse.h"

#include "xml/bindings/XMLDoc.h"
#include "xml/bindings/XMLErrorGuard.h"
#include "xml/bindings/XMLInputLimits.h"
#include "platform/CountWords.h"

#include <QFile>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <mutex>

namespace velm::xml {

namespace {

// Set while this thread parses an outside file: every outside resource is refused then.
thread_local XMLErrorGuard* t_safeParse = nullptr;
// The loader that was in place before ours. Every request made while no guard is set goes on to
// it, so other parsers keep their behaviour.
xmlExternalEntityLoader g_defaultLoader = nullptr;

// A refused request is named by its URL, or by its public id when there is no URL. Stopping the
// parser makes the parse fail instead of going on without the resource.
xmlParserInputPtr RefusingLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt)
{
    if (t_safeParse) {
        t_safeParse->Record(QStringLiteral("загрузка внешнего ресурса \"%1\" не допускается")
                                .arg(QString::fromUtf8(url ? url : (id ? id : ""))));
        if (ctxt)
            xmlStopParser(ctxt);
        return nullptr;
    }
    return g_defaultLoader(url, id, ctxt);
}

// Reads the previous loader before setting ours, so RefusingLoader can hand requests on to it.
// call_once keeps a second thread from capturing our own loader as the previous one.
void InstallLoader()
{
    static std::once_flag once;
    std::call_once(once, [] {
        EnsureLibxmlReady();
        g_defaultLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(RefusingLoader);
    });
}

void RefuseEntity(xmlParserCtxtPtr ctxt, const xmlChar* name)
{
    if (t_safeParse)
        t_safeParse->Record(QStringLiteral("документ объявляет внешнюю сущность \"%1\", что не допускается")
                                .arg(QString::fromUtf8(reinterpret_cast<const char*>(name))));
    xmlStopParser(ctxt);
}

void EntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                xmlChar* content)
{
    auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    // Any entity with a public or system identifier, or of an external kind, is refused. Internal
    // entities go on to libxml2's own handler, so references to them still resolve.
    if (publicId || systemId || type == XML_EXTERNAL_GENERAL_PARSED_ENTITY
        || type == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY) {
        RefuseEntity(ctxt, name);
        return;
    }
    xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
}

// An unparsed entity is external by nature, so every declaration of one is refused.
void UnparsedEntityDecl(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*, const xmlChar*)
{
    RefuseEntity(static_cast<xmlParserCtxtPtr>(ctx), name);
}

void ParserError(void* ctx, xmlErrorPtr error)
{
    XMLErrorGuard::OnError(t_safeParse, error);
}

// The file as the parser reads it, with the attributes of every start tag counted on the way:
// libxml2 spends time quadratic in their number on one element before any callback could object.
struct CountedInput {
    QIODevice* device;
    AttributeCounter counter;
};

// Feeds each block to the counter as it arrives. Returning -1 ends the parse with an input
// failure, and the reason recorded here is what the caller reports.
int ReadDevice(void* context, char* buffer, int len)
{
    auto* input = static_cast<CountedInput*>(context);
    const qint64 n = input->device->read(buffer, len);
    if (n < 0)
        return -1;
    if (!input->counter.Feed(buffer, std::size_t(n))) {
        if (t_safeParse)
            t_safeParse->Record(QStringLiteral("у элемента больше %1, что не допускается")
                                    .arg(CountWords(kMaxAttributesPerElement, "атрибута", "атрибутов", "атрибутов")));
        return -1;
    }
    return int(n);
}

// The QFile belongs to SafeParseFile and closes when it goes out of scope there.
int CloseNothing(void*) { return 0; }

struct ParserCtxt {
    xmlParserCtxtPtr ptr = xmlNewParserCtxt();
    ~ParserCtxt() { xmlFreeParserCtxt(ptr); }
};

// Clears the pointer on every exit, exceptions included, so a later parse on this thread is not
// refused.
struct SafeParseScope {
    explicit SafeParseScope(XMLErrorGuard* guard) { t_safeParse = guard; }
    ~SafeParseScope() { t_safeParse = nullptr; }
};

}  // namespace

void EnsureLibxmlReady()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

xmlDocPtr SafeParseFile(const QString& fileName)
{
    InstallLoader();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EXMLDocError(XmlCannotOpen(fileName));

    // Declared before the scope and the context so that it outlives both, since locals are
    // destroyed in reverse order.
    XMLErrorGuard guard;
    SafeParseScope scope(&guard);
    ParserCtxt ctxt;
    if (!ctxt.ptr)
        throw EXMLDocError(XmlOutOfMemory(fileName));
    // These handlers are overridden on this context only; other parsers keep libxml2's defaults.
    ctxt.ptr->sax->entityDecl = EntityDecl;
    ctxt.ptr->sax->unparsedEntityDecl = UnparsedEntityDecl;
    ctxt.ptr->sax->serror = ParserError;

    const QByteArray url = QFile::encodeName(fileName);
    // Never XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_HUGE for outside files.
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS;
    // The attribute counter starts empty for each file.
    CountedInput input{&file, {}};
    xmlDocPtr doc = xmlCtxtReadIO(ctxt.ptr, ReadDevice, CloseNothing, &input, url.constData(), nullptr, options);
    // Attribute values are expanded whenever they are read: a few large internal entities
    // referenced many times would cost seconds and gigabytes there, so the document is measured
    // before anything reads it.
    if (doc && !guard.HasError() && EntityExpansionSize(doc) > kMaxEntityExpansion)
        guard.Record(QStringLiteral("ссылки на сущности раскрываются более чем в %1, что не допускается")
                         .arg(CountWords(qint64(kMaxEntityExpansion), "байт", "байта", "байт")));
    if (!doc || guard.HasError()) {
        if (doc)
            xmlFreeDoc(doc);
        // When the parse fails and nothing was recorded, the file is reported as not well formed.
        const QString reason = guard.HasError() ? guard.FirstError() : XmlNotWellFormed();
        throw EXMLDocError(XmlUnreadable(fileName, reason));
    }
    return doc;
}

// Saves the guard already in place so the destructor can restore it. This lets these objects nest
// inside one another or inside a safe parse.
OutsideResourcesRefused::OutsideResourcesRefused(XMLErrorGuard& guard) : m_previous(t_safeParse)
{
    InstallLoader();
    t_safeParse = &guard;
}

OutsideResourcesRefused::~OutsideResourcesRefused() { t_safeParse = m_previous; }

}  // namespace velm::xml
