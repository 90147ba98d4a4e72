/*
 * Builds one SQL condition for a filter row from a field name, an operator code and a typed value,
 * date or chosen pick-list id, and joins a finished filter onto a page's WHERE text.
 * FilterOperators fixes which operator names a class of field offers, and each name's position in
 * that list is the code that BuildFilterCondition and textCondition switch on. Text fields go to
 * textCondition, dates compare by calendar day, and all other fields are compared as numbers, as
 * Да/Нет booleans or as NULL tests. Values always travel in FilterSql::params under the caller's
 * parameter name, never spliced into the text.
 */
#include "FilterCondition.h"
#include "platform/SqlText.h"
#include "platform/db/Connection.h"
#include <QRegularExpression>

namespace velm::grid {

QStringList FilterOperators(FilterFieldClass cls) {
    // Codes 6 to 11 of this list use the same order as the whole ordered list, so textCondition
    // maps them onto kCompare with op - 6.
    static const QStringList text{QStringLiteral("содержит"),      QStringLiteral("не содержит"),
                                  QStringLiteral("начинается с"),  QStringLiteral("не начинается с"),
                                  QStringLiteral("заканчивается на"), QStringLiteral("не заканчивается на"),
                                  QStringLiteral("равно"),         QStringLiteral("не равно"),
                                  QStringLiteral("больше"),        QStringLiteral("больше или равно"),
                                  QStringLiteral("меньше"),        QStringLiteral("меньше или равно")};
    static const QStringList equality{QStringLiteral("равно"), QStringLiteral("не равно")};
    static const QStringList ordered{QStringLiteral("равно"),  QStringLiteral("не равно"),
                                     QStringLiteral("больше"), QStringLiteral("больше или равно"),
                                     QStringLiteral("меньше"), QStringLiteral("меньше или равно")};
    switch (cls) {
    case FilterFieldClass::Text: return text;
    case FilterFieldClass::Boolean:
    // Boolean and pick-list fields offer only codes 0 and 1, which the non-text branch of
    // BuildFilterCondition reads as "равно" and "не равно".
    case FilterFieldClass::PickList: return equality;
    default: return ordered;
    }
}

namespace {
// Indexed by operator code 0 to 5 for ordered, date and number fields, and by code - 6 for text
// fields.
const char* const kCompare[] = {" = ", " <> ", " > ", " >= ", " < ", " <= "};

// True when name is prefix (any case) followed by one or more digits only: "vid7" qualifies, "VID"
// and "VID7a" do not.
bool isNumbered(const QString& name, const char* prefix) {
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    const QString p = QLatin1String(prefix);
    return name.startsWith(p, Qt::CaseInsensitive) && digits.match(name.mid(p.size())).hasMatch();
}

// Codes 0 to 5 bind a LIKE pattern built from e, the EscapeLike form of v, with backslash declared
// as the escape character. Codes 6 to 11 bind v unchanged and compare without regard to case. Any
// other code returns ok false with no error.
FilterSql textCondition(const QString& f, int op, const QString& v, const QString& p) {
    FilterSql out;
    out.ok = true;
    const QString param = QLatin1Char(':') + p;
    const QString like = QStringLiteral(" LIKE ") + param + QStringLiteral(" ESCAPE '\\'");
    const QString notLike = QStringLiteral(" NOT") + like;
    const QString e = EscapeLike(v);
    switch (op) {
    case 0:
        // For "содержит", an empty value means the field is NULL rather than a pattern of "%%".
        if (v.isEmpty()) out.text = f + QStringLiteral(" IS NULL");
        else out.text = f + like, out.params[p] = QLatin1Char('%') + e + QLatin1Char('%');
        break;
    case 1:
        if (v.isEmpty()) out.text = f + QStringLiteral(" IS NOT NULL");
        else out.text = f + notLike, out.params[p] = QLatin1Char('%') + e + QLatin1Char('%');
        break;
    case 2: out.text = f + like, out.params[p] = e + QLatin1Char('%'); break;
    case 3: out.text = f + notLike, out.params[p] = e + QLatin1Char('%'); break;
    case 4: out.text = f + like, out.params[p] = QLatin1Char('%') + e; break;
    case 5: out.text = f + notLike, out.params[p] = QLatin1Char('%') + e; break;
    case 6:
        // For "равно", an empty value also matches an empty string, because a text field may hold
        // either.
        if (v.isEmpty()) out.text = QStringLiteral("(") + f + QStringLiteral(" IS NULL OR ") + f + QStringLiteral(" = '')");
        else out.text = f + QStringLiteral(" = ") + param + QStringLiteral(" COLLATE NOCASE"), out.params[p] = v;
        break;
    case 7:
        if (v.isEmpty()) out.text = QStringLiteral("(") + f + QStringLiteral(" IS NOT NULL AND ") + f + QStringLiteral(" <> '')");
        else out.text = f + QStringLiteral(" <> ") + param + QStringLiteral(" COLLATE NOCASE"), out.params[p] = v;
        break;
    case 8: case 9: case 10: case 11:
        // Example: code 9 ("больше или равно") selects kCompare[3], giving "f >= :p COLLATE
        // NOCASE".
        out.text = f + QLatin1String(kCompare[op - 6]) + param + QStringLiteral(" COLLATE NOCASE");
        out.params[p] = v;
        break;
    default: out.ok = false;
    }
    return out;
}

// A number typed with a decimal comma or point; nothing else is taken.
bool parseNumber(QString text, QVariant& out) {
    // "1,5" becomes "1.5". The integer parse runs first so that whole numbers are bound as
    // integers; "1 000" fails both parses and is reported as not a number.
    text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const qlonglong i = text.toLongLong(&ok);
    if (ok) {
        out = i;
        return true;
    }
    const double d = text.toDouble(&ok);
    if (ok) out = d;
    return ok;
}
}  // namespace

FilterSql BuildFilterCondition(const FilterInput& in, const QString& p) {
    const QString f = db::quoteIdentifier(in.fieldName);
    const QString param = QLatin1Char(':') + p;
    // No operator chosen: the default FilterSql has ok false and an empty error, which callers
    // treat as nothing to build.
    if (in.op < 0) return {};
    if (in.cls == FilterFieldClass::Text) return textCondition(f, in.op, in.value, p);
    FilterSql out;
    if (in.cls == FilterFieldClass::Date) {
        if (in.op > 5 || !in.date.isValid()) return out;
        // date() compares by day only, so a DateTime field matches every time on the chosen day.
        // The date is bound as yyyy-MM-dd text.
        out.text = QStringLiteral("date(") + f + QLatin1Char(')') + QLatin1String(kCompare[in.op]) + param;
        out.params[p] = in.date.toString(QStringLiteral("yyyy-MM-dd"));
        out.ok = true;
        return out;
    }
    if (in.op > 5) return out;
    const bool vid = isNumbered(in.fieldName, "VID");
    const bool ff = isNumbered(in.fieldName, "FF");
    QString v = in.value.trimmed();
    // For a VID field, a chosen pick-list entry is searched by its identifier rather than by its
    // shown text.
    if (vid && in.chosenId >= 0) v = QString::number(in.chosenId);
    if (v.isEmpty()) {
        // An empty value only has a meaning for "равно" and "не равно", which become NULL tests;
        // any ordering operator yields nothing.
        if (in.op > 1) return out;
        out.text = f + (in.op == 0 ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
        out.ok = true;
        return out;
    }
    if (in.op <= 1 && !vid && !ff) {
        const QString upper = v.toUpper();
        // Booleans are kept as 0 and non-zero.
        if (upper == QStringLiteral("ДА")) {
            // Example: "равно" with "да" gives "(f <> 0)", and "не равно" gives "(f = 0)".
            out.text = in.op == 0 ? QStringLiteral("(") + f + QStringLiteral(" <> 0)") : QStringLiteral("(") + f + QStringLiteral(" = 0)");
            out.ok = true;
            return out;
        }
        if (upper == QStringLiteral("НЕТ")) {
            out.text = in.op == 0 ? QStringLiteral("(") + f + QStringLiteral(" = 0)") : QStringLiteral("(") + f + QStringLiteral(" <> 0)");
            out.ok = true;
            return out;
        }
    }
    QVariant number;
    if (!parseNumber(v, number)) {
        // Unlike the other failures, this one sets error, so the dialog shows the message.
        out.error = QStringLiteral("Значение \"%1\" не является числом!!!").arg(v);
        return out;
    }
    out.text = f + QLatin1String(kCompare[in.op]) + param;
    out.params[p] = number;
    out.ok = true;
    return out;
}

QString AndFilter(const QString& where, const QString& filter) {
    // A filter of only spaces leaves where unchanged. Example: where "a=1", filter "b=2 OR c=3"
    // gives "(a=1) AND (b=2 OR c=3)".
    if (filter.trimmed().isEmpty()) return where;
    const QString wrapped = QStringLiteral("(") + filter + QStringLiteral(")");
    if (where.trimmed().isEmpty()) return wrapped;
    return QStringLiteral("(") + where + QStringLiteral(") AND ") + wrapped;
}

}  // namespace velm::grid
