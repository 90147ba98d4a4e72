#pragma once
// The valuation results as LandValuation files: the plots, in the order of their normal
// cadastral numbers, under their region, district (and block) elements; a new file about
// every 4.5 million characters, and, on request, one series of files per cadastral region.

#include "xml/exchange/ExportHeader.h"

#include "xml/bindings/generated/STD_Cadastral_Cost2.h"

#include <QStringList>
#include <QVariant>

#include <array>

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

// Splits a number into its four normalised parts; false (parts unchanged) when it does not hold
// four numbers each after its own ":" and a non-empty segment.
bool NormalizeCadastralNo(const QString& number, std::array<QString, 4>& parts);

class LandValuationWriter {
public:
    explicit LandValuationWriter(const LandValuationSettings& settings);

    // Starts the first document; the first plot's number (empty for a project without plots)
    // gives the first region.
    void Begin(const QString& firstCadastralNo);
    void Add(const ResultRow& row);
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
    void NewDocument(const QString& region);
    void AddRegion(const QString& region);
    void WriteCurrent();
    void RenameRegion(const QString& from, const QString& to);

    LandValuationSettings m_settings;
    QString m_baseName;
    int m_fileNumber = 1;
    int m_parcelCount = 0;
    QString m_region;
    QString m_districtKey;
    QString m_blockKey;
    std::array<QString, 4> m_parts;
    std::shared_ptr<IXMLLandValuation> m_root;
    std::shared_ptr<IXMLtCadastral_Region> m_regionNode;
    std::shared_ptr<IXMLtCadastr_District> m_district;
    std::shared_ptr<IXMLtCadastral_Block> m_block;
    std::shared_ptr<IXMLParcels> m_parcels;  // of the current district (or block)
    QStringList m_files;
};

// Fills the header of a new document.
void FillLandValuationHeader(IXMLLandValuation& root, const ExportHeader& header);

}  // namespace velm::xml::exchange
