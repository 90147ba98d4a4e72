#pragma once
// The columns of one plot read from its element of a list for rating, with the protocol lines
// that the reading gives. Nothing here touches the database.

#include "xml/bindings/XMLDoc.h"

#include <QSet>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>

namespace velm::xml::exchange {

// Columns of Parcels that a list writes; CadastralNo and CadastralNo2 are written for new rows.
enum ParcelColumn {
    colDateRecord,
    colCadastralBlock,
    colName,
    colCategory,
    colArea,
    colUtilization,
    colRazrIsp,
    colRazrIspDoc,
    colInnerCadastralNos,
    colKLADR,
    colAddress,
    colElaboration,
    colOther,
    colCurCost,
    ParcelColumnCount
};

const char* ParcelColumnName(int column);
// The column's width in characters; 0 for a column without a limit.
int ParcelColumnWidth(int column);

// What the reading decided for each column: absent keeps the stored value, a null QVariant
// stores NULL, anything else is stored.
struct ParcelValues {
    std::array<std::optional<QVariant>, ParcelColumnCount> columns;
    void Set(ParcelColumn column, const QVariant& value) { columns[column] = value; }
    void SetNull(ParcelColumn column) { columns[column] = QVariant(); }
};

struct ListLoadContext {
    QString projectRegion;   // the first two characters of the project's address code
    QSet<QString> kladrCodes;  // the codes of the project's address tree
};

enum class ParcelOutcome {
    Store,  // the row is written
    Skip,   // the plot is left out; its reason is among the lines
    Fail,   // the plot is left out as an error ("ошибка при добавлении участка")
};

// Reads every column of one plot element (all but its number). `label` names the plot in the
// lines. Lines are appended in the order of the steps.
ParcelOutcome ReadParcelFields(IXMLNode& parcel, const QString& label, const ListLoadContext& context,
                               ParcelValues& values, QStringList& lines);

// A number as a list writes it: "." as decimal point, optional sign and exponent, blanks at
// both ends. Empty when the text is not exactly one such number.
std::optional<double> ReadListNumber(const QString& text);

// The factor of an area unit code to square metres, or of a cost unit code to roubles.
std::optional<double> AreaUnitFactor(const QString& code);
std::optional<double> CostUnitFactor(const QString& code);

// The first child node of that name (exact, case-sensitive), or empty.
std::shared_ptr<IXMLNode> FindChildByName(IXMLNode& node, const QString& name);

}  // namespace velm::xml::exchange
