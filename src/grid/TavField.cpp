/*
 * Gives each grid column its values. A TTavField reads and writes either through a bound GridField
 * or through an array the page owns, at element RecordIndex × Stride of the grid. TPickList pairs
 * choice texts with record IDs. TTavDataColumn joins a field description with those editing aids.
 * GetText gives raw text and GetDisplayText applies the display format. SetText parses and writes
 * back, throwing std::invalid_argument on text that does not parse. An array column yields nothing
 * until Stride is non-zero.
 */
#include "TavField.h"
#include "TavDBGrid.h"
#include "platform/DisplayFormat.h"
#include "platform/TypedNumber.h"
#include <QLocale>
#include <QRegularExpression>

namespace velm::grid {

// Linear scan: when texts repeat, the first match wins.
int TPickList::indexOf(const QString& text) const {
    for (int i = 0; i < count(); ++i)
        if (items_[size_t(i)].text == text) return i;
    return -1;
}

// Same scan by ID; a repeated ID also finds its first entry.
int TPickList::indexOfId(int id) const {
    for (int i = 0; i < count(); ++i)
        if (items_[size_t(i)].id == id) return i;
    return -1;
}

QStringList TPickList::texts() const {
    QStringList out;
    for (const PickItem& item : items_) out << item.text;
    return out;
}

// Built once on the first call; every caller shares, and may change, this one instance.
TTavField& EmptyTavField() {
    static TTavField empty;
    return empty;
}

namespace {
// Uses the first character of the current locale's decimal point as the separator.
QString generalFloat(double v) { return db::GeneralFigureText(v, QLocale().decimalPoint().at(0)); }

double toFloat(const QString& text) {
    const std::optional<double> read = ParseTypedNumber(text);
    if (!read) throw std::invalid_argument(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
    return *read;
}

// Prints an integer with a page's printf-style format ("%d", "%5ld", "№ %03d"). Only formats with
// exactly one integer conversion are taken; anything else prints the plain number.
QString printInteger(const QString& format, qint32 v) {
    static const QRegularExpression conversion(QStringLiteral("%([-+ 0#]*\\d*)(?:hh|h|ll|l|q)?([dioxXu])"));
    static const QRegularExpression anyConversion(QStringLiteral("%[^%]"));
    QString f = format;
    // A literal "%%" is hidden as a control character so it neither counts as a conversion nor
    // matches; it is put back before printing.
    f.replace(QStringLiteral("%%"), QStringLiteral("\x01"));
    const auto all = anyConversion.globalMatch(f);
    int count = 0;
    for (auto it = all; it.hasNext(); it.next()) ++count;
    const QRegularExpressionMatch m = conversion.match(f);
    // "%d of %d" counts two conversions and so prints plain; "№ %03d" counts one and goes on.
    if (count != 1 || !m.hasMatch()) return QString::number(v);
    // The length modifier is replaced by "ll" to match the long long passed, whatever the page
    // wrote. "№ %03d" becomes "№ %03lld", and 7 prints as "№ 007".
    f.replace(m.capturedStart(), m.capturedLength(), QLatin1Char('%') + m.captured(1) + QStringLiteral("ll") + m.captured(2));
    f.replace(QStringLiteral("\x01"), QStringLiteral("%%"));
    return QString::asprintf(f.toUtf8().constData(), static_cast<long long>(v));
}

qint32 toInt(const QString& text) {
    bool ok = false;
    // Trimmed, so surrounding spaces are accepted. Empty text or a value outside qint32 fails.
    const qint32 v = text.trimmed().toInt(&ok);
    if (!ok) throw std::invalid_argument(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return v;
}
}  // namespace

// A null field resets to defaults: alignment 2, kind 0, no caption. Any array binding is dropped
// so the field alone supplies values.
void TTavField::SetField(GridField* field) {
    Field = field;
    FieldName = field ? field->fieldName() : QString();
    ReadOnly = field && field->readOnly();
    Kind = field ? field->fieldKind() : 0;
    Alignment = field ? quint8(field->alignment()) : 2;
    // "||" in the label becomes a line break in the caption.
    Caption = field ? field->displayLabel().replace(QStringLiteral("||"), QStringLiteral("\r\n")) : QString();
    DisplayWidth = field ? field->displayWidth() : 0;
    DataKind = NoData;
    Data = nullptr;
    Stride = 0;
}

void TTavField::SetVisible(bool v) {
    if (Visible == v) return;
    Visible = v;
    // A shown column is DisplayWidth times the grid's ZeroWidth wide; a hidden one is given -1.
    if (Grid) Grid->SetColWidth(Index, v ? Grid->ZeroWidth() * DisplayWidth : -1);
}

QString TTavField::GetDisplayFormat() const {
    // A bound numeric field's own format takes precedence over DisplayFormat.
    if (Field && Field->isNumeric()) return Field->displayFormat();
    return DisplayFormat;
}

void TTavField::SetProperties(const QString& caption, int displayWidth, const QString& displayFormat, quint8 alignment,
                              bool readOnly) {
    Caption = caption;
    DisplayWidth = displayWidth;
    DisplayFormat = displayFormat;
    Alignment = alignment;
    ReadOnly = readOnly;
}

// Leaves Stride as it was. FieldName is made from Index, so column 3 is named "Field3".
void TTavField::setData(DataForm form, const void* data) {
    DataKind = form;
    Data = data;
    FieldName = QStringLiteral("Field") + QString::number(Index);
    Field = nullptr;
    Kind = KindArray;
}

// With no grid every read uses row 0.
int TTavField::recordIndex() const { return Grid ? Grid->RecordIndex : 0; }

QString TTavField::GetText() const {
    // Calculated fields and fields with a text handler give text(); all others give asString().
    if (Field) return (Field->fieldKind() == fkCalculated || Field->hasTextHandler()) ? Field->text() : Field->asString();
    if (DataKind == NoData || !Data || Stride == 0)
        return Kind == KindRowNumber ? QString::number(recordIndex() + 1) : QString();
    // Row 4 with Stride 3 reads element 12. For strings the stride counts char16_t units and the
    // text runs to its terminating zero.
    const qint64 at = qint64(recordIndex()) * Stride;
    if (at < 0) return {};
    switch (DataKind) {
    case StringArray: return QString::fromUtf16(static_cast<const char16_t*>(Data) + at);
    case IntArray: {
        const qint32 v = static_cast<const qint32*>(Data)[at];
        // Zero is shown as an empty cell, here and for doubles.
        return v == 0 ? QString() : QString::number(v);
    }
    case DoubleArray: {
        const double v = static_cast<const double*>(Data)[at];
        return v == 0 ? QString() : generalFloat(v);
    }
    default: return {};
    }
}

QString TTavField::GetDisplayText() const {
    if (Field) return Field->displayText();
    if (!hasSlot()) return {};
    const QString format = GetDisplayFormat();
    // Without a format the display text equals GetText.
    if (format.isEmpty()) return GetText();
    const qint64 at = qint64(recordIndex()) * Stride;
    switch (DataKind) {
    case StringArray: return GetText();
    case IntArray: {
        const qint32 v = static_cast<const qint32*>(Data)[at];
        return v == 0 ? QString() : printInteger(format, v);
    }
    case DoubleArray: return FormatFloat(format, static_cast<const double*>(Data)[at]);
    default: return {};
    }
}

// Bound fields delegate to the field. For arrays the text is parsed before anything is stored, so
// text that fails to parse leaves the element unchanged; string arrays are not written.
void TTavField::SetText(const QString& text) {
    if (Field) {
        Field->setText(text);
        return;
    }
    if (!hasSlot()) return;
    const qint64 at = qint64(recordIndex()) * Stride;
    // The array belongs to the page; the grid writes single values into it on the user's behalf.
    if (DataKind == IntArray) const_cast<qint32*>(static_cast<const qint32*>(Data))[at] = toInt(text);
    else if (DataKind == DoubleArray) const_cast<double*>(static_cast<const double*>(Data))[at] = toFloat(text);
}

void TTavField::Clear() {
    if (Field) Field->clear();
    else if (Kind == KindArray) SetText(QStringLiteral("0"));
}

// Visible, Index and Grid are not copied, so the target keeps its own position and grid.
void TTavField::Assign(const TTavField& o) {
    Field = o.Field;
    FieldName = o.FieldName;
    DataKind = o.DataKind;
    Data = o.Data;
    Stride = o.Stride;
    Caption = o.Caption;
    DisplayWidth = o.DisplayWidth;
    DisplayFormat = o.DisplayFormat;
    Alignment = o.Alignment;
    Kind = o.Kind;
    ReadOnly = o.ReadOnly;
}

TTavDataColumn::TTavDataColumn(TTavDBGrid* grid, int index) {
    Field.Grid = grid;
    Field.Kind = TTavField::KindCells;
    Field.Index = index;
    // Alignment 0 is shown left-aligned by the editor.
    Field.Alignment = 0;
}

}  // namespace velm::grid
