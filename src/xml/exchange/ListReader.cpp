/*
 * Streams a list file through a libxml2 text reader fed from a QFile by a callback that counts the
 * bytes delivered. Every move goes through Read or Next, whose status Check turns into
 * EXMLDocError when the guard holds a parser message, when the status is negative or when a
 * DOCTYPE is met; m_ended then stops all later moves. ReadFrame must come first: it checks the
 * root, copies it with its ListInfo into a separate document and halts at Objects. NextParcel,
 * SkipParcels and Finish continue from there, stepping past a handed-over plot only once its view
 * is gone.
 */
#include "xml/exchange/ListReader.h"

#include "xml/bindings/XMLErrorGuard.h"
#include "xml/bindings/XMLSafeParse.h"

#include <libxml/xmlreader.h>

namespace velm::xml::exchange {

namespace {

// This is libxml's input callback. The context is the reader given to xmlReaderForIO, and a -1
// from QFile passes on as a read error.
int ReadDevice(void* context, char* buffer, int length)
{
    return static_cast<ListForRatingReader*>(context)->ReadInto(buffer, length);
}

// The QFile closes itself when the reader is destroyed, so libxml's close callback has nothing to
// do.
int CloseNothing(void*) { return 0; }

// Depths as xmlTextReaderDepth counts them: the root is 0, Objects 1, Parcels 2 and each plot 3.
constexpr int kObjectsDepth = 1;
constexpr int kParcelsDepth = 2;
constexpr int kParcelDepth = 3;

// A new document holding a copy of the node (with its subtree when deep).
xmlDocPtr CopyIntoDocument(xmlNodePtr node, bool deep)
{
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    // Extended mode 1 copies the whole subtree; mode 2 copies the node with its attributes and
    // namespaces but no children.
    xmlNodePtr copy = xmlDocCopyNode(node, doc, deep ? 1 : 2);
    if (!copy) {
        xmlFreeDoc(doc);
        throw EXMLDocError(QStringLiteral("Список не прочитан: не хватило памяти."));
    }
    xmlDocSetRootElement(doc, copy);
    return doc;
}

}  // namespace

// The reader's messages go to a guard of its own, and no outside resource may be reached
// while it reads; both are per thread, so a reader is made, used and freed on one thread.
struct ListForRatingReader::ErrorState {
    XMLErrorGuard guard;
    // Built from the guard declared above it, and destroyed before it in reverse order.
    OutsideResourcesRefused refused{guard};
};

ListForRatingReader::ListForRatingReader(const QString& path) : m_path(path), m_file(path)
{
    EnsureLibxmlReady();
    if (!m_file.open(QIODevice::ReadOnly))
        throw EXMLDocError(XmlCannotOpen(path));
    m_size = m_file.size();
    m_errors = std::make_unique<ErrorState>();
    const QByteArray url = QFile::encodeName(path);
    // Never XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_HUGE for outside files.
    m_reader = xmlReaderForIO(ReadDevice, CloseNothing, this, url.constData(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (!m_reader)
        throw EXMLDocError(XmlOutOfMemory(path));
    // Parser messages land in this reader's guard, which Check and Expand read after each move.
    xmlTextReaderSetStructuredErrorHandler(m_reader, &XMLErrorGuard::OnError, &m_errors->guard);
}

ListForRatingReader::~ListForRatingReader()
{
    if (m_reader)
        xmlFreeTextReader(m_reader);
}

int ListForRatingReader::ReadInto(char* buffer, int length)
{
    const qint64 n = m_file.read(buffer, length);
    if (n > 0)
        m_bytesRead += n;
    return n < 0 ? -1 : int(n);
}

void ListForRatingReader::Fail(const QString& reason)
{
    // m_ended is set before throwing, so any later Read or Next returns false without touching the
    // reader.
    m_ended = true;
    throw EXMLDocError(XmlUnreadable(m_path, reason));
}

void ListForRatingReader::Check(int status)
{
    if (m_errors->guard.HasError())
        Fail(m_errors->guard.FirstError());
    if (status < 0)
        Fail(XmlNotWellFormed());
    if (status == 0)
        m_ended = true;
    else if (NodeType() == XML_READER_TYPE_DOCUMENT_TYPE)
        Fail(QStringLiteral("объявление типа документа (DOCTYPE) не допускается"));
}

bool ListForRatingReader::Read()
{
    if (m_ended)
        return false;
    Check(xmlTextReaderRead(m_reader));
    return !m_ended;
}

bool ListForRatingReader::Next()
{
    if (m_ended)
        return false;
    Check(xmlTextReaderNext(m_reader));
    return !m_ended;
}

xmlNodePtr ListForRatingReader::Expand()
{
    xmlNodePtr node = xmlTextReaderExpand(m_reader);
    if (!node || m_errors->guard.HasError())
        Fail(m_errors->guard.HasError() ? m_errors->guard.FirstError() : XmlNotWellFormed());
    return node;
}

QString ListForRatingReader::Name() const
{
    const xmlChar* name = xmlTextReaderConstName(m_reader);
    return QString::fromUtf8(reinterpret_cast<const char*>(name ? name : BAD_CAST ""));
}

int ListForRatingReader::Depth() const { return xmlTextReaderDepth(m_reader); }
int ListForRatingReader::NodeType() const { return xmlTextReaderNodeType(m_reader); }

std::shared_ptr<IXMLListForRating> ListForRatingReader::ReadFrame()
{
    // Steps over comments, processing instructions and other nodes that come before the root
    // element.
    while (Read() && NodeType() != XML_READER_TYPE_ELEMENT) {
    }
    if (m_ended)
        Fail(QStringLiteral("в документе нет корневого элемента"));
    if (Name() != QLatin1String("ListForRating"))
        Fail(QStringLiteral("корневой элемент \"%1\", а не \"ListForRating\"").arg(Name()));

    // Only the root with its attributes is copied; ListInfo is added below.
    xmlDocPtr frame = CopyIntoDocument(xmlTextReaderCurrentNode(m_reader), false);
    auto document = TXMLDocument::AdoptDOMDocument(frame);
    const bool emptyRoot = xmlTextReaderIsEmptyElement(m_reader) == 1;
    // An empty root has no children, so Next moves past it and the loop below ends at once.
    bool moved = emptyRoot ? Next() : Read();
    while (moved && Depth() >= kObjectsDepth) {
        if (NodeType() == XML_READER_TYPE_ELEMENT && Depth() == kObjectsDepth) {
            if (Name() == QLatin1String("Objects"))
                break;  // the plots follow; the frame is complete
            if (Name() == QLatin1String("ListInfo")) {
                // ListInfo is copied whole into the frame; every other depth-1 element, and the
                // subtree of ListInfo itself, is skipped with Next.
                xmlNodePtr copy = xmlDocCopyNode(Expand(), frame, 1);
                if (copy)
                    xmlAddChild(xmlDocGetRootElement(frame), copy);
            }
            moved = Next();
            continue;
        }
        // Read moves over text and other non-element nodes at depth 1; deeper nodes are never
        // reached, since depth-1 elements are skipped whole.
        moved = Read();
    }
    // True when the reader stands on Objects, or on another node AtParcelsChild has still to
    // examine; false at the end of the document.
    m_positioned = moved;
    auto* root = InterfaceOf<IXMLListForRating>(
        document->GetDocBinding("ListForRating", &CreateNodeObject<TXMLListForRating>));
    return std::shared_ptr<IXMLListForRating>(document, root);
}

bool ListForRatingReader::AtParcelsChild()
{
    // Every subtree other than Objects, Objects/Parcels and the plots is skipped whole, so an
    // element at the plot depth lies inside a Parcels element.
    for (;;) {
        // A node left by ReadFrame or by a skipping Next is examined where it stands, without
        // moving.
        if (!m_positioned && !Read())
            return false;
        m_positioned = false;
        if (m_ended)
            return false;
        if (NodeType() != XML_READER_TYPE_ELEMENT)
            continue;
        const int depth = Depth();
        if (depth == kParcelDepth)
            return true;
        const bool descend = (depth == kObjectsDepth && Name() == QLatin1String("Objects"))
                             || (depth == kParcelsDepth && Name() == QLatin1String("Parcels"));
        // Next's result becomes m_positioned, so the node after the skipped subtree is examined on
        // the next turn.
        if (!descend)
            m_positioned = Next();
    }
}

void ListForRatingReader::LeavePlot()
{
    if (!m_onPlot)
        return;
    // Moving on frees the expanded nodes, so moving on while a view of them is still alive is
    // refused.
    if (!m_plotView.expired())
        throw std::logic_error("a plot of the list is still held while the reader moves on");
    m_onPlot = false;
    m_positioned = Next();
}

xmlNodePtr ListForRatingReader::NextParcelElement()
{
    LeavePlot();
    if (!AtParcelsChild())
        return nullptr;
    xmlNodePtr node = Expand();
    // Marks the plot so that the following call's LeavePlot steps past its subtree.
    m_onPlot = true;
    return node;
}

std::shared_ptr<IXMLtParcel> ListForRatingReader::NextParcel()
{
    // The plot is bound where the reader expanded it: no copy. The reader frees those nodes
    // when it moves on, which LeavePlot does only after the view is gone.
    xmlNodePtr node = NextParcelElement();
    if (!node)
        return {};
    // The view is made over the document the expanded node lives in, and its weak reference below
    // is what LeavePlot checks.
    auto view = TXMLDocument::ViewDOMDocument(node->doc);
    auto* parcel = InterfaceOf<IXMLtParcel>(view->ObjectFor(node, &CreateNodeObject<TXMLtParcel>));
    m_plotView = view;
    return std::shared_ptr<IXMLtParcel>(view, parcel);
}

int ListForRatingReader::SkipParcels()
{
    LeavePlot();
    int count = 0;
    while (AtParcelsChild()) {
        ++count;
        // Each plot is counted without being expanded; Next skips its subtree.
        m_positioned = Next();
    }
    return count;
}

void ListForRatingReader::Finish()
{
    LeavePlot();
    // Reading to the end runs every remaining node through Check, so a truncated or malformed tail
    // throws here.
    while (Read()) {
    }
}

}  // namespace velm::xml::exchange
