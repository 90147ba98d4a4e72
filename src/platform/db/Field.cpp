/*
 * Field reads and writes one column of its dataset's active record, converting between the stored
 * form, the typed value and text. A read goes rawValue, then normalize, which brings what the
 * dataset holds to the field's type and leaves a value it cannot convert as it came. setText
 * parses typed text, throws FieldError for what the column's type cannot store, then calls
 * setValue; toStorage gives the form written to the database. text() and displayText() share
 * defaultText, differ only in whether the display format applies, and onGetText may then rewrite
 * either.
 */
#include "Field.h"
#include "DataSet.h"
#include "DisplayFormat.h"
#include "platform/FigureText.h"
#include "platform/FigureLimits.h"
#include "platform/TypedNumber.h"
#include "platform/ValueRanges.h"
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace velm::db {

namespace {

// Tries the stored text forms in turn and keeps the first that parses whole; text in none of them
// yields an invalid QDateTime, which callers take as no date.
QDateTime parseStoredDate(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed();
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd"}) {
        const QDateTime d = QDateTime::fromString(s, QLatin1String(f));
        if (d.isValid()) return d;
    }
    return QDateTime();
}

// Whether `text` is a number as a user types it into a column: digits with at most one decimal
// separator (either one) and a leading sign; an exponent, "inf" or "nan" is not.
bool typedForm(const QString& text) {
    // Blanks, plain and non-breaking, are removed before matching, so "1 234,5" passes while
    // "1e3", "0x10" or a lone "." do not.
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    QString t = text;
    t.remove(QChar(0x00A0)).remove(QLatin1Char(' '));
    return plain.match(t).hasMatch();
}

// What a column of `type` stores unchanged: integers are 32-bit, money has at most four decimals and
// stays inside the money range, a double stays below the value ceiling (16 integer digits, as every
// load and the results document take). Figures close to 0 are the column's own range's to judge.
const ValueRange& storedRange(FieldType type) {
    static constexpr ValueRange integer{-2147483648.0, 2147483647.0, false, false, false, true};
    static constexpr ValueRange real{-kValueCeiling, kValueCeiling, true, true, false, true};
    static const ValueRange money = [] {
        ValueRange r = MoneyRange();
        r.keepsTiny = true;
        return r;
    }();
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc: return integer;
    case FieldType::Currency: return money;
    default: return real;
    }
}

// Accepts '.' and ',' as the decimal point and blanks between digit groups; read by the one reader
// of figures, so that a field takes no text the loads and the dialogs refuse (hexadecimal, "inf").
bool parseNumber(const QString& text, double& out) {
    // NormalizedTypedNumber brings the user's form (comma or point, group blanks) to the one
    // ReadFigure reads; when no figure comes back `out` is left untouched.
    const std::optional<double> v = ReadFigure(NormalizedTypedNumber(text));
    if (!v) return false;
    out = *v;
    return true;
}

}  // namespace

Field::Field(const QString& name, FieldType type, int size, FieldKind kind)
    : name_(name), type_(type), size_(size), kind_(kind) {}

// Found by comparing pointers over the dataset's field list, one pass per call; a detached field,
// or one the dataset no longer lists, gives -1.
int Field::index() const {
    if (!ds_) return -1;
    for (int i = 0; i < ds_->fieldCount(); ++i)
        if (ds_->fieldAt(i) == this) return i;
    return -1;
}

bool Field::isNumeric() const {
    switch (type_) {
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Float:
    case FieldType::Currency: return true;
    default: return false;
    }
}

QString Field::displayName() const {
    QString l = displayLabel();
    // A hyphen before a caption's line break splits one word: it is joined again.
    l.replace(QLatin1String("-||"), QString());
    l.replace(QLatin1String("||"), QLatin1String(" "));
    return l;
}

int Field::displayWidth() const {
    if (displayWidth_ > 0) return displayWidth_;
    switch (type_) {
    case FieldType::Text: return size_ > 0 ? size_ : 20;
    case FieldType::Boolean: return 5;
    case FieldType::DateTime: return 18;
    case FieldType::Integer:
    case FieldType::AutoInc: return 10;
    default: return 15;
    }
}

FieldAlignment Field::alignment() const {
    if (hasAlignment_) return alignment_;
    return isNumeric() ? FieldAlignment::Right : FieldAlignment::Left;
}

bool Field::canModify() const {
    if (readOnly_ || !ds_) return false;
    if (kind_ == FieldKind::Calculated) return false;
    // A lookup field follows its key field in this dataset; when no such key field is found it
    // cannot be modified.
    if (kind_ == FieldKind::Lookup) {
        const Field* key = ds_->findField(keyFields_);
        return key && key->canModify();
    }
    if (!ds_->canModify()) return false;
    // A data field of a dataset that is not a table needs a valid write target, explicit or
    // derived, to know where its value goes.
    return ds_->kind() == DataSet::Kind::Table || writeTarget().isValid();
}

void Field::setLookup(DataSet* lookupDataSet, const QString& keyFields, const QString& lookupKeyFields,
                      const QString& resultField) {
    kind_ = FieldKind::Lookup;
    lookupDataSet_ = lookupDataSet;
    keyFields_ = keyFields;
    lookupKeyFields_ = lookupKeyFields;
    lookupResultField_ = resultField;
}

QVariant Field::normalize(const QVariant& raw) const {
    if (!raw.isValid() || raw.isNull()) return QVariant();
    switch (type_) {
    case FieldType::Integer:
    case FieldType::AutoInc: {
        // A double in an integer field is rounded by llround, halves away from zero: 2.5 gives 3
        // and -2.5 gives -3.
        if (raw.typeId() == QMetaType::Double) return QVariant(qint64(std::llround(raw.toDouble())));
        bool ok = false;
        const qint64 v = raw.toLongLong(&ok);
        if (ok) return QVariant(v);
        double d;
        // Text that no reading accepts is returned as it came, not nulled, so the caller still
        // sees what was stored.
        return parseNumber(raw.toString(), d) ? QVariant(qint64(std::llround(d))) : raw;
    }
    case FieldType::Float:
    case FieldType::Currency: {
        bool ok = false;
        const double v = raw.toDouble(&ok);
        if (ok) return QVariant(v);
        double d;
        return parseNumber(raw.toString(), d) ? QVariant(d) : raw;
    }
    case FieldType::Boolean:
        if (raw.typeId() == QMetaType::QString) {
            // Only empty text, "0" and "false" (in any case, blanks trimmed) are false; any other
            // text, "no" included, is true.
            const QString s = raw.toString().trimmed().toLower();
            return QVariant(!(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false")));
        }
        return QVariant(raw.toLongLong() != 0);
    case FieldType::Text:
    case FieldType::Memo:
        return raw.typeId() == QMetaType::QString ? raw : QVariant(raw.toString());
    case FieldType::DateTime: {
        const QDateTime d = parseStoredDate(raw);
        return d.isValid() ? QVariant(d) : raw;
    }
    default:
        return raw;
    }
}

QVariant Field::toStorage(const QVariant& v) const {
    const QVariant n = normalize(v);
    if (n.isNull()) return n;
    switch (type_) {
    case FieldType::Boolean: return QVariant(qint64(n.toBool() ? 1 : 0));
    // Money is rounded to four decimals by RoundFigure before it is written: 1.23456 is stored as
    // 1.2346.
    case FieldType::Currency: return QVariant(RoundFigure(n.toDouble(), 4));
    case FieldType::DateTime:
        if (n.typeId() == QMetaType::QDateTime) {
            const QDateTime d = n.toDateTime();
            // A value at midnight is written as the date alone, so a date-only entry is not stored
            // with a time part.
            return QVariant(d.time() == QTime(0, 0) ? d.toString(QStringLiteral("yyyy-MM-dd"))
                                                    : d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        }
        return n;
    default: return n;
    }
}

QVariant Field::rawValue() const {
    if (!ds_) return QVariant();
    return ds_->fieldValue(*this);
}

QVariant Field::value() const { return normalize(rawValue()); }
QVariant Field::oldValue() const { return ds_ ? normalize(ds_->fieldOldValue(*this)) : QVariant(); }
bool Field::isNull() const { return value().isNull(); }

void Field::setValue(const QVariant& v) {
    if (!ds_) throw FieldError(QStringLiteral("Поле '%1' не принадлежит набору данных").arg(name_), name_);
    ds_->setFieldValue(*this, v);
}

QString Field::asString() const {
    const QVariant v = value();
    if (v.isNull()) return QString();
    // A double is written with '.' whatever the locale, and a date goes through text() so that
    // onGetText applies to it.
    if (v.typeId() == QMetaType::Double) return GeneralFigureText(v.toDouble(), QLatin1Char('.'));
    if (v.typeId() == QMetaType::QDateTime) return text();
    return v.toString();
}
qint64 Field::asInteger() const {
    const QVariant v = value();
    return v.typeId() == QMetaType::Double ? qint64(std::llround(v.toDouble())) : v.toLongLong();
}
double Field::asFloat() const { return value().toDouble(); }
bool Field::asBoolean() const {
    const QVariant v = value();
    return v.typeId() == QMetaType::QString ? normalize(v).toBool() : (v.toLongLong() != 0 || v.toBool());
}
QDateTime Field::asDateTime() const { return parseStoredDate(value()); }

QString Field::defaultText(bool display) const {
    const QVariant v = value();
    if (v.isNull()) return QString();
    const QLocale locale;
    switch (type_) {
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Float:
    case FieldType::Currency: {
        // The edit text (display false) never uses the display format, so the user edits the plain
        // figure.
        const QString& fmt = display ? displayFormat_ : QString();
        const double d = v.toDouble();
        if (!IsShownFigure(d)) return QString();
        if (!fmt.isEmpty()) return formatNumber(d, fmt, locale.decimalPoint().at(0), locale.groupSeparator().at(0));
        if (type_ == FieldType::Integer || type_ == FieldType::AutoInc) return QString::number(v.toLongLong());
        return GeneralFigureText(d, locale.decimalPoint().at(0));
    }
    case FieldType::Boolean: {
        const QStringList parts = displayValues_.split(QLatin1Char(';'));
        // displayValues must split into exactly two parts ("Да;Нет" gives "Да" for true); any
        // other count falls back to "True" and "False".
        if (parts.size() == 2) return v.toBool() ? parts[0] : parts[1];
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    case FieldType::DateTime: {
        const QDateTime d = v.toDateTime();
        if (!d.isValid()) return v.toString();
        if (display && !displayFormat_.isEmpty()) return d.toString(dateFormatToQt(displayFormat_));
        return d.toString(d.time() == QTime(0, 0) ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    default:
        // A column of no declared type, or a text column, may hold a figure as well.
        if (v.typeId() == QMetaType::Double && !IsShownFigure(v.toDouble())) return QString();
        return v.toString();
    }
}

QString Field::text() const {
    QString t = defaultText(false);
    // onGetText takes a non-const Field, hence the const_cast; the handler may replace `t` in
    // place.
    if (onGetText) onGetText(const_cast<Field&>(*this), t, false);
    return t;
}

QString Field::displayText() const {
    QString t = defaultText(true);
    if (onGetText) onGetText(const_cast<Field&>(*this), t, true);
    return t;
}

void Field::setText(const QString& text) {
    if (onSetText) {
        onSetText(*this, text);
        return;
    }
    const QString t = text.trimmed();
    // Empty text clears every non-text field to null; a Text or Memo field goes on and stores the
    // text as given.
    if (t.isEmpty() && type_ != FieldType::Text && type_ != FieldType::Memo) {
        clear();
        return;
    }
    // refuse always throws, so no step after it runs; a figure with more digits than a double
    // keeps gets its own reason, any other text the general message.
    auto refuse = [&] {
        // A figure the double would hold only with other digits is a figure all the same: the
        // message says what is wrong with it.
        if (isNumeric() && MoreDigitsThanKept(NormalizedTypedNumber(t)))
            throw FieldError(QStringLiteral("Поле '%1': %2").arg(displayName(), MoreDigitsThanKeptReason(text.trimmed())), name_);
        throw FieldError(QStringLiteral("'%1' не является допустимым значением поля '%2'").arg(text, displayName()),
                         name_);
    };
    // A figure past what the column's type stores is refused with the bound it passes.
    const auto refuseOutside = [&](double d) {
        if (const QString why = storedRange(type_).givenRefusal(d); !why.isEmpty())
            throw FieldError(FieldFigureRefusal(t, displayName(), why), name_);
    };
    switch (type_) {
    case FieldType::Integer:
    case FieldType::AutoInc: {
        double d;
        // All three checks must pass: "12.5" fails the whole-number test, "1e3" fails typedForm
        // whatever ReadFigure makes of it, "abc" fails the parse.
        if (!parseNumber(t, d) || d != std::floor(d) || !typedForm(t)) refuse();
        refuseOutside(d);
        setValue(QVariant(qint64(d)));
        return;
    }
    case FieldType::Float:
    case FieldType::Currency: {
        double d;
        if (!parseNumber(t, d) || !typedForm(t)) refuse();
        refuseOutside(d);
        setValue(QVariant(d));
        return;
    }
    case FieldType::Boolean: {
        const QStringList parts = displayValues_.split(QLatin1Char(';'));
        // Text matching neither display value goes through normalize, so "0" and "false" store
        // false and any other text true.
        if (parts.size() == 2 && t.compare(parts[0], Qt::CaseInsensitive) == 0) setValue(true);
        else if (parts.size() == 2 && t.compare(parts[1], Qt::CaseInsensitive) == 0) setValue(false);
        else setValue(normalize(QVariant(t)));
        return;
    }
    case FieldType::DateTime: {
        QDateTime d;
        // The display format is tried first, then the date alone, then date with time, then the
        // stored forms; fromString needs the whole text to match, so a text with a time fails the
        // date-only form.
        if (!displayFormat_.isEmpty()) d = QDateTime::fromString(t, dateFormatToQt(displayFormat_));
        if (!d.isValid()) d = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid()) d = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        if (!d.isValid()) d = parseStoredDate(QVariant(t));
        if (!d.isValid()) refuse();
        setValue(d);
        return;
    }
    default:
        // Text and Memo fields, and any other type reaching here, store the untrimmed text, so
        // leading and trailing blanks are kept and empty text stays an empty string.
        setValue(QVariant(text));
    }
}

}  // namespace velm::db
