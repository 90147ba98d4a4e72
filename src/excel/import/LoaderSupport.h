#pragma once
// Pieces several loaders share: the qualitative factor values, finding a plot of a calculation
// type by the cadastral number of a cell, checking the pairs against the target table, and the
// UPDATE of a plot's cost figures.
#include "LoadContext.h"
#include "TableColumns.h"
#include "platform/RepeatedKeys.h"
#include <QVariant>
#include <functional>
#include <map>
#include <type_traits>
#include <optional>
#include <vector>

namespace velm::excel {

// The rows of FQValues, read once per run; values compared lower-cased.
class FactorValueList {
public:
    explicit FactorValueList(const db::Connection& c);
    struct Value {
        qint64 id = 0;
        qint64 code = 0;
    };
    // The first value of factor `factorId` whose text equals `text` (trimmed, case ignored).
    std::optional<Value> find(int factorId, const QString& text) const;
    std::optional<Value> byId(qint64 id) const;
    // The factor's name as the user gave it; "F" and the ID for a factor the project lacks.
    QString factorName(int factorId) const;

private:
    struct Row {
        qint64 id, factorId, code;
        QString value;
    };
    std::vector<Row> rows_;
    std::map<qint64, QString> names_;
};

// How a loader reports a cadastral number that no plot of the table carries.
enum class MissingPlot {
    NotInDatabase,   // "Строка N пропущена, участок с кадастровым номером X отсутствует в базе данных"
    AbsentNumber,    // column skip "содержит отсутствующий кадастровый номер"
    AbsentAlsoAfterBad,  // the same, and also after the line of an unreadable number
};

// Finds the plot of a calculation-type table by the normal form of the cell's cadastral number.
class TypePlotFinder {
public:
    // `extraColumns`: further columns of Parcels (p.) or of the type table (t.) to read back.
    TypePlotFinder(const db::Connection& c, const QString& typeTable, const QString& extraColumns = {});
    // The row (ParcelID first, then the extra columns), or nothing after writing the lines.
    std::optional<QVariantList> find(LoadContext& ctx, int row, const RELATION& r, MissingPlot missing);

    // The normal form of the number the last find read (empty when it read none).
    const QString& lastNumber() const { return normal_; }

private:
    // Why a number is not in the type's table when a plot of the project carries it: the plot
    // is of another calculation type. Empty when no plot carries it.
    QString otherType(const QString& normal);

    QString normal_;

    CachedQuery query_;
    CachedQuery anyPlot_;
    int type_ = 0;  // the calculation type of the table
};

// The plots a load has written, by ID: a plot whose number comes again in the sheet names both
// rows (the later row's values replace the earlier's).
class PlotsGivenAgain {
public:
    // The row note once row `row` has stored plot `id` (numbered `normal`) that an earlier row
    // stored too; empty otherwise.
    QString stored(int row, qint64 id, const QString& normal);
    // The same, the number made by `normal()` only for a plot given again (a region's load
    // stores a million plots, each given once as a rule).
    template <class Normal>
        requires std::is_invocable_r_v<QString, Normal>
    QString stored(int row, qint64 id, const Normal& normal) {
        const int earlier = rows_.givenAgain(id, row);
        return earlier ? noteOf(row, normal(), earlier) : QString();
    }

    // How many plots were stored, each counted once however many rows gave it.
    int plots() const { return rows_.keys(); }

private:
    static QString noteOf(int row, const QString& normal, int earlier);
    RepeatedKeys<qint64> rows_;
};

// Ends the load before the first row when a pair names a field that is neither accepted by
// `special` nor a column of `columns`.
void RequireKnownFields(const LoadContext& ctx, const TableColumns& columns,
                        const std::function<bool(const QString&)>& special);

// Reads the pair's cell for the column of its name and puts the value into `out` (unless the
// column is to stay as it is); a cell that is no value of the column skips the row with the
// column line "содержит неверные данные" (throws RowSkipped). A text taken for a text column
// straight from the file's bytes is in `out` only (the result's value is then null).
// A figure the column's range refuses (an empty cell is no figure) skips the row with the column
// line OutOfRangeReason names, unless the loader keeps such a figure and says so itself.
enum class OutOfRange { Refused, KeptByLoader };
TypedCell StoreTypedCell(LoadContext& ctx, int row, const RELATION& r, const ColumnInfo& column, RowValues& out,
                         OutOfRange outOfRange = OutOfRange::Refused);

// The figure a cell read as `value` gives a column of range `range`, the one rule of every load.
// An office suite computes with and shows 15 significant digits, and a figure it computed carries
// the binary noise past them (0.1 + 0.2 is held as 0.30000000000000004): such a figure is the one
// its 15 digits write (0.3) when that has no more decimals than the column keeps. Any other figure
// is itself, held to the range as written (2.00005 is refused where the column keeps four).
double CellFigure(const ValueRange& range, double value);
// The same for a column that keeps any number of decimals (a factor's figure, a column without a
// range): every figure fits it, so a figure held with more digits than the suite's 15 is the one
// those 15 write where that has fewer decimals (0.30000000000000004 is 0.3, 434.99999999999994 is
// 435); any other is itself (2.00005, 9999999999999998).
double CellFigure(double value);

// The reason of the column line of a figure its column's range refuses (the figure as CellFigure
// gives it), quoting the cell's text as written ("значение "-5" не может быть отрицательным"; the
// figure itself when no text is given); empty when the range takes it.
QString OutOfRangeReason(const ValueRange& range, double value, const QString& written = {});

// A figure the load computed from the pair's cell, to go into a column of range `range`: one the
// range refuses skips the row as a figure read would (throws RowSkipped), the column line naming
// what was computed and its value, rounded to the column's decimals ("вычисленное значение КС (руб.)
// -5.0000 не может быть отрицательным"). Nothing of the row is stored.
void CheckComputedFigure(LoadContext& ctx, int row, const RELATION& r, const QString& what, const ValueRange& range,
                         double value);

// Reads a figure cell: empty gives 0; a cell that is not wholly a number skips the row with a
// column line "содержит неверные данные" (throws RowSkipped). A figure that `range` (when given:
// the range of the stored column the figure goes to) refuses skips the row as StoreTypedCell does;
// one it takes is returned as CellFigure gives it (without a range: as a column of any decimals).
double ReadFigure(LoadContext& ctx, int row, const RELATION& r, const ValueRange* range = nullptr);

// The cost figures of a plot written into Parcels; a figure of 0 is left as stored.
struct PlotFigures {
    double servitut = 0, servitutPercent = 0, cost = 0, scCost = 0;
    bool any() const { return servitut != 0 || servitutPercent != 0 || cost != 0 || scCost != 0; }
};
void WritePlotFigures(RowWriter& parcels, const PlotFigures& f, qint64 parcelId);

}  // namespace velm::excel

namespace velm::excel {
// A factor pair: "FF<id>" (a number; an empty cell leaves the column) or "VID<id>" (a value of
// the factor's list, stored as VID<id> and its code as FI<id>). Returns false when the field
// is not a factor column; skips the row (RowSkipped) after its line when the cell is refused.
bool ReadFactorPair(LoadContext& ctx, const FactorValueList& values, int row, const RELATION& r, RowValues& out);
// True for "FF<id>" and "VID<id>".
bool IsFactorField(const QString& name);
}  // namespace velm::excel
