/*
 * Helpers the loaders share for turning sheet cells into stored values. FactorValueList reads
 * FQValues and Factors once into memory, and each lookup then scans those rows in order.
 * TypePlotFinder runs a prepared query for each sheet row to find a plot of one calculation-type
 * table by its normalized cadastral number. When that query misses, a second query tells a plot of
 * another type apart from an unknown number. StoreTypedCell, ReadFigure and CheckComputedFigure
 * pass figures through CellFigure and the column's range, writing a column line and throwing
 * RowSkipped when a cell is refused. ReadFactorPair handles the FF and VID pairs.
 */
#include "LoaderSupport.h"
#include "CellValues.h"
#include "QuotedText.h"
#include "platform/ComputedFigure.h"
#include "platform/ValueRanges.h"
#include <charconv>
#include <optional>
#include <cmath>

namespace velm::excel {

FactorValueList::FactorValueList(const db::Connection& c) {
    // Fields go in Row order (id, factorId, code, value), so column 3 (FCode) fills code and
    // column 2 (FValue) is lower-cased into value. ORDER BY ID makes find return the lowest-ID row
    // when a factor lists the same text twice.
    db::Statement st = c.prepare(QStringLiteral("SELECT ID, FactorID, FValue, FCode FROM FQValues ORDER BY ID"));
    while (st.step()) rows_.push_back({st.int64(0), st.int64(1), st.int64(3), st.text(2).toLower()});
    db::Statement names = c.prepare(QStringLiteral("SELECT ID, Name FROM Factors"));
    while (names.step()) names_[names.int64(0)] = names.text(1);
}

QString FactorValueList::factorName(int factorId) const {
    const auto it = names_.find(factorId);
    // A whitespace-only name counts as missing, so factor 12 without a name is reported as "F12".
    if (it == names_.end() || it->second.trimmed().isEmpty()) return QStringLiteral("F%1").arg(factorId);
    return it->second;
}

std::optional<FactorValueList::Value> FactorValueList::find(int factorId, const QString& text) const {
    // The cell is trimmed and lower-cased to meet values lower-cased in the constructor. Each call
    // is a linear scan over every loaded row.
    const QString wanted = TrimCellText(text).toLower();
    for (const Row& r : rows_)
        if (r.factorId == factorId && r.value == wanted) return Value{r.id, r.code};
    return std::nullopt;
}

std::optional<FactorValueList::Value> FactorValueList::byId(qint64 id) const {
    for (const Row& r : rows_)
        if (r.id == id) return Value{r.id, r.code};
    return std::nullopt;
}

// query_ returns the lowest ParcelID of the type table whose plot carries the number, with
// extraColumns appended after ", " when given. anyPlot_ only reads a plot's CalcNo, to explain a
// miss.
TypePlotFinder::TypePlotFinder(const db::Connection& c, const QString& typeTable, const QString& extraColumns)
    : query_(c, QStringLiteral("SELECT t.ParcelID%1 FROM %2 t JOIN Parcels p ON p.ID = t.ParcelID "
                               "WHERE p.CadastralNo = ? ORDER BY t.ParcelID LIMIT 1")
                    .arg(extraColumns.isEmpty() ? QString() : QStringLiteral(", ") + extraColumns,
                         db::quoteIdentifier(typeTable))),
      anyPlot_(c, QStringLiteral("SELECT CalcNo FROM Parcels WHERE CadastralNo = ? LIMIT 1")),
      type_(FactorIdOf(typeTable, QStringLiteral("Type"))) {}

QString TypePlotFinder::otherType(const QString& normal) {
    const auto plot = anyPlot_.first({normal});
    if (!plot) return {};
    const qint64 calcNo = (*plot)[0].toLongLong();
    if (calcNo == type_) return {};  // of this type, yet without its row: reported as absent
    QString reason = QStringLiteral("участок с кадастровым номером %1 не относится к виду расчета №%2").arg(normal).arg(type_);
    // A CalcNo of 1 to 7 is quoted in the reason; any other value leaves only the expected type
    // named.
    if (calcNo >= 1 && calcNo <= 7) reason += QStringLiteral(" (вид расчета участка: №%1)").arg(calcNo);
    return reason;
}

std::optional<QVariantList> TypePlotFinder::find(LoadContext& ctx, int row, const RELATION& r, MissingPlot missing) {
    const auto number = ParseCadastralNumber(ctx.cell(row, r));
    // normal_ is set before any return, so lastNumber is empty after an unreadable number rather
    // than keeping the previous row's.
    normal_ = number ? number->normal() : QString();
    if (!number) {
        ctx.columnSkip(row, r, QStringLiteral("содержит неверный кадастровый номер"));
        // In this mode the same cell gets two column lines: one for the bad number and one for an
        // absent number.
        if (missing == MissingPlot::AbsentAlsoAfterBad)
            ctx.columnSkip(row, r, QStringLiteral("содержит отсутствующий кадастровый номер"));
        return std::nullopt;
    }
    auto found = query_.first({number->normal()});
    if (found) return found;
    // A plot of another calculation type skips the whole row, whatever `missing` asks.
    if (const QString other = otherType(number->normal()); !other.isEmpty()) {
        ctx.rowSkip(row, other);
        return std::nullopt;
    }
    // Only NotInDatabase writes a free line naming the number; the other modes write a column
    // line.
    if (missing != MissingPlot::NotInDatabase)
        ctx.columnSkip(row, r, QStringLiteral("содержит отсутствующий кадастровый номер"));
    else
        ctx.line(QStringLiteral("Строка %1 пропущена, участок с кадастровым номером %2 отсутствует в базе данных")
                     .arg(row)
                     .arg(number->normal()));
    return std::nullopt;
}

QString PlotsGivenAgain::stored(int row, qint64 id, const QString& normal) {
    // The lambda captures `normal` by reference and is called only when the plot is given again.
    return stored(row, id, [&] { return normal; });
}

QString PlotsGivenAgain::noteOf(int row, const QString& normal, int earlier) {
    return LoadContext::rowNoteText(
        row, QStringLiteral("кадастровый номер %1 уже загружен из строки %2, данные участка заменены данными этой строки")
                 .arg(normal)
                 .arg(earlier));
}

void RequireKnownFields(const LoadContext& ctx, const TableColumns& columns,
                        const std::function<bool(const QString&)>& special) {
    for (const RELATION& r : ctx.relations()) {
        // Names accepted by `special` need not be columns. With no `special`, every field must be
        // one, and the first unknown field aborts the load.
        if (special && special(r.FieldName)) continue;
        if (!columns.find(r.FieldName))
            throw LoadAborted(
                QStringLiteral("в таблице %1 нет поля \"%2\"").arg(columns.table(), r.FieldName));
    }
}

TypedCell StoreTypedCell(LoadContext& ctx, int row, const RELATION& r, const ColumnInfo& column, RowValues& out,
                         OutOfRange outOfRange) {
    // A text for a text column goes as the file gave it when that is already its value.
    if (column.kind == ColumnInfo::Text || column.kind == ColumnInfo::Memo) {
        // Memo columns pass a size of 0 to UnchangedCellText, and Text columns pass their declared
        // size. On success only `out` holds the text and the returned value is null.
        if (const auto bytes = ctx.utf8Cell(row, r)) {
            if (const auto text = UnchangedCellText(*bytes, column.kind == ColumnInfo::Text ? column.size : 0)) {
                out.setUtf8(r.FieldName, *text);
                return {TypedCell::Store, {}};
            }
        }
    }
    const auto number = ctx.numberCell(row, r);
    // A cell already read as a number goes through ReadTypedNumberCell; otherwise the cell's text
    // is parsed.
    TypedCell t = number ? ReadTypedNumberCell(column, *number) : ReadTypedCell(column, ctx.cell(row, r));
    if (t.status == TypedCell::Bad) {
        ctx.columnSkip(row, r, NotAFigure(ctx.cell(row, r), CutForLine(ctx.cell(row, r))));
        throw RowSkipped{};
    }
    // An empty text cell that is not a number cell bypasses the range, so it is never refused
    // here.
    if (column.range && t.status == TypedCell::Store && (number || !ctx.cell(row, r).isEmpty())) {
        // The figure as written: a figure too small to keep, or of more decimals than the column
        // keeps, is refused, not stored as 0 or rounded; one an office suite computed is the
        // figure it shows.
        const QString text = ctx.cell(row, r);
        // The figure comes from the number cell, else from the parsed text, else from the value
        // ReadTypedCell produced.
        const double read = number ? *number : ParseCellNumber(text).value_or(t.value.toDouble());
        const double figure = CellFigure(*column.range, read);
        // The value is replaced only when CellFigure changed it, which keeps the QVariant's
        // original type otherwise.
        if (figure != read) t.value = QVariant(figure);
        if (outOfRange == OutOfRange::Refused) {
            if (const QString why = OutOfRangeReason(*column.range, figure, CutForLine(text)); !why.isEmpty()) {
                ctx.columnSkip(row, r, why);
                throw RowSkipped{};
            }
        }
    } else if (column.kind == ColumnInfo::Number && t.status == TypedCell::Store && t.value.typeId() == QMetaType::Double) {
        // A column without a range keeps any decimals: a figure the suite computed is the one it shows.
        t.value = QVariant(CellFigure(t.value.toDouble()));
    }
    // Any status other than Store is returned without touching `out`.
    if (t.status == TypedCell::Store) out.set(r.FieldName, t.value);
    return t;
}

namespace {
// The figure as the suite shows it: 15 significant digits, rounded to the nearest.
std::optional<double> SuiteFigure(double value) {
    // The 32-byte buffer holds any double written with 15 significant digits. Reading the text
    // back yields, for example, 0.3 from 0.30000000000000004.
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
    double shown = 0;
    if (std::from_chars(text, end, shown).ec != std::errc()) return std::nullopt;
    return shown;
}
}  // namespace

double CellFigure(const ValueRange& range, double value) {
    // Negative decimals mean the column keeps any decimals, so the rule without a range applies.
    if (range.decimals < 0) return CellFigure(value);
    if (!std::isfinite(value) || FigureDecimals(value) <= range.decimals) return value;
    const auto shown = SuiteFigure(value);
    // When even the 15-digit form has more decimals than the column keeps, the figure comes back
    // unchanged so the range check refuses it rather than a rounded figure.
    return shown && FigureDecimals(*shown) <= range.decimals ? *shown : value;
}

double CellFigure(double value) {
    if (!std::isfinite(value)) return value;
    const auto shown = SuiteFigure(value);
    // The 15-digit form wins only with strictly fewer decimals. 9999999999999998 shows as 1e+16,
    // and both have no decimals, so the value stays.
    return shown && FigureDecimals(*shown) < FigureDecimals(value) ? *shown : value;
}

QString OutOfRangeReason(const ValueRange& range, double value, const QString& written) {
    const double figure = CellFigure(range, value);
    // With no written text, the refusal quotes the figure as ShownFigure writes it.
    return FigureRefusal(range, written.isEmpty() ? ShownFigure(figure) : written, figure);
}

void CheckComputedFigure(LoadContext& ctx, int row, const RELATION& r, const QString& what, const ValueRange& range,
                         double value) {
    // An empty refusal means the range takes the value.
    const QString why = range.refusal(value);
    if (why.isEmpty()) return;
    // A figure past any number is said in words only.
    ctx.columnSkip(row, r, std::isfinite(value)
                               ? QStringLiteral("вычисленное значение %1 %2 %3").arg(what, QuotedComputedFigure(value, range.decimals), why)
                               : QStringLiteral("вычисленное значение %1 %2").arg(what, why));
    throw RowSkipped{};
}

double ReadFigure(LoadContext& ctx, int row, const RELATION& r, const ValueRange* range) {
    const QString text = ctx.cell(row, r);
    // An empty cell gives 0 before any range check, so it is never refused.
    if (text.isEmpty()) return 0;
    const auto v = ParseCellNumber(text);
    if (!v) {
        ctx.columnSkip(row, r, NotAFigure(text, CutForLine(text)));
        throw RowSkipped{};
    }
    if (!range) return CellFigure(*v);
    if (const QString why = OutOfRangeReason(*range, *v, CutForLine(text)); !why.isEmpty()) {
        ctx.columnSkip(row, r, why);
        throw RowSkipped{};
    }
    // OutOfRangeReason has already checked this same CellFigure result, so the returned figure is
    // the one the range took.
    return CellFigure(*range, *v);
}

void WritePlotFigures(RowWriter& parcels, const PlotFigures& f, qint64 parcelId) {
    RowValues v;
    // A zero figure is left out so the stored column keeps its value; with all four zero, `v` goes
    // to the update empty.
    if (f.servitut != 0) v.set(QStringLiteral("Servitut"), f.servitut);
    if (f.servitutPercent != 0) v.set(QStringLiteral("ServitutPercent"), f.servitutPercent);
    if (f.cost != 0) v.set(QStringLiteral("Cost"), f.cost);
    if (f.scCost != 0) v.set(QStringLiteral("SCCost"), f.scCost);
    parcels.update(v, QStringLiteral("ID"), parcelId);
}

}  // namespace velm::excel

namespace velm::excel {

bool IsFactorField(const QString& name) {
    return FactorIdOf(name, QStringLiteral("FF")) > 0 || FactorIdOf(name, QStringLiteral("VID")) > 0;
}

bool ReadFactorPair(LoadContext& ctx, const FactorValueList& values, int row, const RELATION& r, RowValues& out) {
    const QString text = ctx.cell(row, r);
    // In the FF branch an empty cell sets nothing, yet the pair still counts as handled.
    // ReadFigure runs without a range here.
    if (FactorIdOf(r.FieldName, QStringLiteral("FF")) > 0) {
        // Read as every figure is (ReadFigure), of a column that keeps any decimals.
        if (!text.isEmpty()) out.set(r.FieldName, ReadFigure(ctx, row, r));
        return true;
    }
    const int id = FactorIdOf(r.FieldName, QStringLiteral("VID"));
    if (id <= 0) return false;
    // An empty cell gives no value, as for a quantitative factor: the page shows an unset value so.
    if (TrimCellText(text).isEmpty()) return true;
    const auto value = values.find(id, text);
    if (!value) {
        // A refused value writes a row line naming the factor, not a column line.
        ctx.line(QStringLiteral("Строка %1 пропущена. Фактор \"%2\" содержит недопустимое значение")
                     .arg(row)
                     .arg(values.factorName(id)));
        throw RowSkipped{};
    }
    out.set(r.FieldName, value->id);
    // The value's code goes to the matching FI column; for example, VID7 also sets FI7.
    out.set(QStringLiteral("FI%1").arg(id), value->code);
    return true;
}

}  // namespace velm::excel
