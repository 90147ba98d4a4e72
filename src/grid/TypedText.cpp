#include "TypedText.h"
#include "GridData.h"
#include "platform/CountWords.h"
#include "platform/TypedNumber.h"
#include "platform/ValueRanges.h"
#include <QRegularExpression>

namespace velm::grid {

namespace {

// "+######.##": the sign rule, then the digit counts of the integer and fraction parts.
struct EditFormatRule {
    QChar sign;            // '+' (never negative), '-' (never positive) or none
    int intDigits = -1;    // -1: no limit
    int fracDigits = -1;
};

EditFormatRule parseEditFormat(QString fmt) {
    EditFormatRule rule;
    if (fmt.isEmpty()) return rule;
    if (fmt.startsWith(QLatin1Char('+')) || fmt.startsWith(QLatin1Char('-'))) rule.sign = fmt.at(0);
    if (!fmt.startsWith(QLatin1Char('#'))) fmt.remove(0, 1);
    const qsizetype dot = fmt.indexOf(QLatin1Char('.'));
    rule.intDigits = int(dot < 0 ? fmt.size() : dot);
    rule.fracDigits = dot < 0 ? 0 : int(fmt.size() - dot - 1);
    return rule;
}

QString nameOf(const GridField& field) {
    QString l = field.displayLabel();
    l.replace(QLatin1String("-||"), QString());
    l.replace(QLatin1String("||"), QLatin1String(" "));
    return l.isEmpty() ? field.fieldName() : l;
}

QString numberRefusal(const GridField& field, const QString& text, bool partial) {
    const bool integer = field.dataType() == FieldType::Integer;
    const QString name = nameOf(field);
    // A sign, digits, either decimal separator, digits: nothing else is a number typed by hand.
    static const QRegularExpression number(QStringLiteral("^([+-]?)([0-9]*)(?:([.,])([0-9]*))?$"));
    // Group separators of a displayed value are no part of the number.
    QString t = text;
    t.remove(QLatin1Char(' ')).remove(QChar(0x00A0));
    const QRegularExpressionMatch m = number.match(t);
    const QString sign = m.captured(1), intPart = m.captured(2), fracPart = m.captured(4);
    const bool digits = !intPart.isEmpty() || !fracPart.isEmpty();
    if (!m.hasMatch() || (!partial && !t.isEmpty() && !digits))
        return integer ? QStringLiteral("\"%2\" не является целым числом: в поле \"%1\" вводится целое число").arg(name, text)
                       : QStringLiteral("\"%2\" не является числом: в поле \"%1\" вводится число").arg(name, text);
    // While typing, an integer's fraction is let through: the whole value is then refused with
    // this message, rather than a digit dropped and another number stored.
    if (integer && !partial && !fracPart.contains(QRegularExpression(QStringLiteral("^0*$"))))
        return QStringLiteral("\"%2\" не является целым числом: в поле \"%1\" вводится целое число").arg(name, text);
    const EditFormatRule rule = parseEditFormat(field.editFormat());
    // Digits past what a figure keeps would be stored as another figure.
    if (!integer && !partial && digits && MoreDigitsThanKept(t))
        return QStringLiteral("Поле \"%1\": %2").arg(name, MoreDigitsThanKeptReason(text));
    const bool nonZero = (intPart + fracPart).contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (rule.sign == QLatin1Char('+') && sign == QLatin1String("-"))
        return QStringLiteral("\"%2\": значение поля \"%1\" не может быть отрицательным").arg(name, text);
    if (rule.sign == QLatin1Char('-') && sign != QLatin1String("-") && nonZero)
        return QStringLiteral("\"%2\": значение поля \"%1\" не может быть положительным").arg(name, text);
    // An integer's format sign is implied: typed alone it is refused.
    if (integer && !rule.sign.isNull() && sign == QString(rule.sign) && !digits)
        return QStringLiteral("\"%2\": значение поля \"%1\" вводится без знака").arg(name, text);
    // A field whose column has a range tells a figure past it by the bound it passes, and a figure
    // of more decimals than the column keeps in the words every other way into it uses.
    const ValueRange* range = field.range();
    if (rule.intDigits >= 0) {
        QString significant = intPart;
        while (significant.size() > 1 && significant.startsWith(QLatin1Char('0'))) significant.remove(0, 1);
        if ((partial ? intPart : significant).size() > rule.intDigits) {
            if (const auto v = range ? ParseTypedNumber(t) : std::optional<double>())
                if (const QString why = range->refusal(*v); !why.isEmpty()) return FieldFigureRefusal(text, name, why);
            return QStringLiteral("\"%1\": в поле \"%2\" допускается не более %3 до десятичного разделителя")
                .arg(text, name, CountWords(rule.intDigits, "цифры", "цифр", "цифр"));
        }
        QString fraction = fracPart;
        if (!partial)
            while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
        if (!integer && fraction.size() > rule.fracDigits) return FieldFigureRefusal(text, name, DecimalsRule(rule.fracDigits));
    }
    if (range && !partial && digits)
        if (const auto v = ParseTypedNumber(t))
            if (const QString why = range->givenRefusal(*v); !why.isEmpty()) return FieldFigureRefusal(text, name, why);
    return {};
}

}  // namespace

QString RefusalOfText(const GridField& field, const QString& text, bool partial) {
    switch (field.dataType()) {
    case FieldType::WideString:
        if (field.size() > 0 && text.size() > field.size())
            return QStringLiteral("В поле \"%1\" допускается не более %2")
                .arg(nameOf(field), CountWords(field.size(), "символа", "символов", "символов"));
        return {};
    case FieldType::Integer:
    case FieldType::Float: return numberRefusal(field, text, partial);
    default: return {};
    }
}

}  // namespace velm::grid
