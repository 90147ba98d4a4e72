#pragma once
// The valuation results as LandValuation files: the plots, in the order of their normal
// cadastral numbers, under their region, district (and block) elements; a new file about
// every 4.5 million characters, and, on request, one series of files per cadastral region.
// The elements are written as they come into a buffer that goes to the file in hand every
// megabyte (the bytes the document classes would serialise, without building a tree), so that
// memory stays flat however many plots a file holds.

#include "xml/exchange/ExportHeader.h"

#include "xml/bindings/generated/STD_Cadastral_Cost2.h"

#include "platform/WorkFile.h"

#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velm::xml::exchange {

enum LandValuationKind { ByDistricts = 0, ByBlocks = 1 };

struct LandValuationSettings {
    int kind = ByDistricts;
    // Folder and base file name: "COST_" sender "_" recipient "_" region "_" day.
    QString baseName;
    QString projectRegion;  // two characters
    bool splitByRegion = false;
    int lenSCCost = 2;
    int lenCost = 2;
    ExportHeader header;
};

// One plot of the results query.
struct ResultRow {
    QString cadastralNo;   // normal form
    QString cadastralNo2;  // as received
    QVariant totalCost;
    QVariant totalSCCost;
};

// One plot of the results query as the database gives it: the texts in UTF-8, the values as
// numbers (none: no value).
struct ResultRowText {
    std::string_view cadastralNo;   // normal form
    std::string_view cadastralNo2;  // as received
    std::optional<double> totalCost;
    std::optional<double> totalSCCost;
};

// Splits a number into its four normalised parts; false (parts unchanged) when it does not hold
// four numbers each after its own ":" and a non-empty segment.
bool NormalizeCadastralNo(const QString& number, std::array<QString, 4>& parts);
// The same for a number in UTF-8.
bool NormalizeCadastralNo(std::string_view number, std::array<std::string, 4>& parts);

class LandValuationWriter {
public:
    explicit LandValuationWriter(const LandValuationSettings& settings);
    // A file still in hand (an error stopped the export) is removed, never left half written.
    ~LandValuationWriter();
    LandValuationWriter(const LandValuationWriter&) = delete;
    LandValuationWriter& operator=(const LandValuationWriter&) = delete;

    // Starts the first document; the first plot's number (empty for a project without plots)
    // gives the first region.
    void Begin(const QString& firstCadastralNo);
    void Add(const ResultRow& row);
    // The same from the query's own texts and numbers: nothing is copied per plot.
    void AddText(const ResultRowText& row);
    // Writes the document in hand as the last file.
    void Finish();

    QStringList Files() const { return m_files; }
    QString BaseName() const { return m_baseName; }

    // The characters of a document at which a new file starts, and from which a new region
    // starts a new file instead of joining the document.
    static constexpr qint64 kNewFileAbove = 4500000;
    static constexpr qint64 kNoNewRegionFrom = 4000000;
    static constexpr int kMeasureEvery = 2500;

private:
    void NewDocument(std::string_view region);
    void AddRegion(std::string_view region);
    void WriteCurrent();
    void RenameRegion(const QString& from, const QString& to);

    // The element writer: start tags are completed when a child or the end comes, so that an
    // element without children ends in "/>" as the serialiser writes it.
    void Start(const char* name);
    // The value in UTF-8, escaped.
    void Attribute(const char* name, std::string_view value);
    void AppendEscaped(std::string_view text);
    // A figure, printed as FormatValue prints it.
    void AppendNumber(const std::optional<double>& value, int decimals);
    template <size_t N>
    void AppendLiteral(const char (&text)[N]);  // ASCII without anything to escape
    // One plot's Parcel element with its payments, as Start, Attribute and End write it.
    void AddParcel(std::string_view number, const std::optional<double>& specificCost,
                   const std::optional<double>& cost);
    void End();
    void CloseStart();
    // Characters (UTF-16 units) of the document as serialised now, the end tags still due included.
    qint64 DocumentLength() const;
    // Hands the buffer to the file in hand, which is created (under its temporary name) at the first.
    void Flush();
    void Discard();

    LandValuationSettings m_settings;
    QString m_baseName;
    int m_fileNumber = 1;
    int m_parcelCount = 0;
    std::string m_region;
    std::string m_districtKey;
    std::string m_blockKey;
    std::array<std::string, 4> m_parts;
    std::string m_cleanNumber;  // a received number that needed cleaning
    QStringList m_files;

    QByteArray m_header;       // <LandValuation> up to <Federal ...>, as the document classes write it
    qint64 m_headerLength = 0; // its characters
    bool m_inDocument = false;
    std::string m_buffer;
    qint64 m_written = 0;      // characters of the document handed to the buffer so far
    std::vector<const char*> m_open;  // the open elements
    bool m_startOpen = false;  // the last start tag waits for ">" or "/>"
    std::unique_ptr<WorkFile> m_file;  // the file in hand, under its work name
    QString m_fileName;        // its real name
};

// Fills the header of a new document.
void FillLandValuationHeader(IXMLLandValuation& root, const ExportHeader& header);

}  // namespace velm::xml::exchange
