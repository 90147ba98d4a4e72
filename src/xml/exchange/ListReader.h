#pragma once
// Streaming reader of a list for rating: the file is read node by node, never as one tree.
// The frame (ListInfo) and then each plot's subtree are copied out into small documents of
// their own and handed over through the typed bindings, so memory stays bounded by one plot
// whatever the size of the file.

#include "xml/bindings/generated/ListForRating_v04.h"

#include <QFile>
#include <QString>

#include <memory>

typedef struct _xmlTextReader* xmlTextReaderPtr;

namespace velm::xml::exchange {

class ListForRatingReader {
public:
    // Opens the file; EXMLDocError when it cannot be opened.
    explicit ListForRatingReader(const QString& path);
    ~ListForRatingReader();
    ListForRatingReader(const ListForRatingReader&) = delete;
    ListForRatingReader& operator=(const ListForRatingReader&) = delete;

    // Reads up to the first plot: the root must be ListForRating, a document type declaration
    // is refused. The frame holds the document's ListInfo when it comes before Objects (an
    // empty one otherwise). EXMLDocError on malformed or refused input.
    std::shared_ptr<IXMLListForRating> ReadFrame();
    // The next child element of Objects/Parcels as a bound plot; empty after the last one. The
    // plot is a view of the reader's own nodes: it (and every handle reached from it) must be
    // let go before the next call.
    std::shared_ptr<IXMLtParcel> NextParcel();
    // The same plot as the reader's own element, without bindings: valid until the next call.
    xmlNodePtr NextParcelElement();
    // Counts the plots left without handing them over.
    int SkipParcels();
    // Reads to the end of the document, so that a truncated or malformed tail is found.
    void Finish();

    qint64 BytesRead() const { return m_bytesRead; }
    qint64 FileSize() const { return m_size; }
    QString FileName() const { return m_path; }

    // For the device callback.
    int ReadInto(char* buffer, int length);

private:
    // Moves to the next node; false at the end of the document. Raises on errors.
    bool Read();
    bool Next();  // skips the subtree of the current node
    xmlNodePtr Expand();
    [[noreturn]] void Fail(const QString& reason);
    void Check(int status);
    QString Name() const;
    int Depth() const;
    int NodeType() const;
    bool AtParcelsChild();
    // Moves past the plot handed over last, once its view is let go.
    void LeavePlot();

    QString m_path;
    QFile m_file;
    qint64 m_size = 0;
    qint64 m_bytesRead = 0;
    xmlTextReaderPtr m_reader = nullptr;
    struct ErrorState;
    std::unique_ptr<ErrorState> m_errors;
    bool m_positioned = false;  // the reader stands on a node not yet dealt with
    bool m_ended = false;
    bool m_onPlot = false;  // the reader stands on the plot handed over last
    std::weak_ptr<TXMLDocument> m_plotView;
};

}  // namespace velm::xml::exchange
