#pragma once
// The columns of one plot read from its element of a list for rating, with the protocol lines
// that the reading gives. Nothing here touches the database.

#include "xml/exchange/PlotElement.h"

#include <QSet>
#include <QStringList>

#include <array>
#include <string_view>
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

// A column's value in the form SQLite stores it: numbers as numbers, a date as "yyyy-MM-dd",
// texts in UTF-8. The reading makes it, so that storing a plot (on another thread) only binds
// bytes that stay put until the row is written.
struct ColumnValue {
    enum class Kind : quint8 { Absent, Null, Integer, Real, Text };
    Kind kind = Kind::Absent;  // Absent keeps the stored value
    qint64 integer = 0;
    double real = 0;
    QByteArray text;
};
// What the reading decided for each column.
using ParcelRow = std::array<ColumnValue, ParcelColumnCount>;

struct ListLoadContext {
    QString projectRegion;   // the first two characters of the project's address code
    QSet<QString> kladrCodes;  // the codes of the project's address tree
};

enum class ParcelOutcome {
    Store,  // the row is written
    Skip,   // the plot is left out; its reason is among the lines
    Fail,   // the plot is left out as an error ("ошибка при добавлении участка")
};

// An element of a plot as the list reader expanded it, read as the typed bindings read it:
// a child element or an attribute by its exact name, and the text of an element that holds a
// single text node (anything else raises EXMLDocError). Reading straight from libxml2's nodes
// spares the loader a node object and a string copy per field on lists of 10^5 plots.
// Reads every column of one plot element (all but its number). Lines are appended in the
// order of the steps, each without the "Участок <label>" that starts it in the protocol: the
// label (the number as given, or its normal form for a plot the project has) is known only
// once the plot is looked up.
ParcelOutcome ReadParcelFields(const ListElement& parcel, const ListLoadContext& context, ParcelRow& row,
                               QStringList& lines);

// A number as a list writes it: "." as decimal point, optional sign and exponent, blanks at
// both ends, read as every figure is (ReadDecimal). Empty when the text is not exactly one such
// number, or is one no double holds (1e309, 1e-400), or holds only with other digits
// ("9007199254740993").
std::optional<double> ReadListNumber(const QString& text);
std::optional<double> ReadListNumber(std::string_view text);
// Whether ReadListNumber refuses `text` for the last reason alone (MoreDigitsThanKept).
bool ListNumberHasMoreDigitsThanKept(std::string_view text);

// The factor of an area unit code to square metres, or of a cost unit code to roubles.
std::optional<double> AreaUnitFactor(std::string_view code);
std::optional<double> CostUnitFactor(std::string_view code);

}  // namespace velm::xml::exchange
