#pragma once
// The cost dictionary: the average and minimum specific values of segments 1 to 6 of every
// district with figures, and of the region, as one Cadastral_Cost_Dictionary file.

#include "xml/exchange/ExportHeader.h"

#include "registers/statistics/StatTable.h"

#include "xml/bindings/generated/Cadastral_Cost_Dictionary.h"

namespace velm::xml::exchange {

// The statistics by segment, as the statistics page built them.
using DistrictStatTable = registers::StatTable<registers::DISTRICT_STAT>;

// Why the statistics cannot be exported, or empty when they can: there are none, they were
// built for another project, or the plot values changed since they were built.
QString CostDictionaryRefusal(const DistrictStatTable* table, const QString& projectPath, const QString& valuesStamp);

// The document of the table (which must have its region row, row 0). The document holds a figure
// in range only (finite, not negative, below 10^16 once rounded): a district with another figure is
// left out, and named in `leftOut` when given; a region's figure the document cannot hold refuses
// the export (EXMLDocError naming it), the region being the one part the document must have.
std::shared_ptr<IXMLCadastral_Cost_Dictionary> BuildCostDictionary(const DistrictStatTable& table,
                                                                   const ExportHeader& header, int lenSCCost,
                                                                   QStringList* leftOut = nullptr);

// Writes the document as baseName + "_0001.xml", or the next number whose name is free or a file
// of the user's (FirstMadeName); returns the file name. `leftOut` as above.
QString ExportCostDictionary(const DistrictStatTable& table, const ExportHeader& header, int lenSCCost,
                             const QString& baseName, QStringList* leftOut = nullptr);

}  // namespace velm::xml::exchange
