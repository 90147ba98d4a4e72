#include "FigureFit.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

namespace velm::grid {

namespace {

// A figure's digits as written: its sign, all its digits, where the integer part ends, and the
// decimal separator.
struct Digits {
    bool negative = false;
    QString all;       // integer then fraction digits, leading zeros removed from the integer part
    int integer = 0;   // how many of them are the integer part
    QChar point;
};

bool isSpace(QChar c) { return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F); }

bool parse(const QString& text, Digits& d) {
    const QLocale locale;
    const QChar point = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
    const QChar group = locale.groupSeparator().isEmpty() ? QChar(0x00A0) : locale.groupSeparator().at(0);
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        d.negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    d.point = point;
    QString integer, fraction;
    bool inFraction = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            (inFraction ? fraction : integer) += c;
        } else if (c == point && !inFraction) {
            inFraction = true;
        } else if ((c == group || isSpace(c)) && !inFraction && !integer.isEmpty()) {
            // A group separator stands before exactly three digits: "31 500,00" is no figure where
            // the decimal separator is a point.
            const auto digit = [&t](int k) { return k < t.size() && t.at(k).unicode() >= '0' && t.at(k).unicode() <= '9'; };
            if (!digit(i + 1) || !digit(i + 2) || !digit(i + 3) || digit(i + 4)) return false;
        } else {
            return false;
        }
    }
    if (integer.isEmpty() && fraction.isEmpty()) return false;
    while (integer.size() > 1 && integer.startsWith(QLatin1Char('0'))) integer.remove(0, 1);
    if (integer.isEmpty()) integer = QStringLiteral("0");
    d.all = integer + fraction;
    d.integer = int(integer.size());
    return true;
}

bool nonZero(const QString& digits) {
    return std::any_of(digits.begin(), digits.end(), [](QChar c) { return c != QLatin1Char('0'); });
}

// Rounds the digit string half up to its first `keep` digits (keep >= 0); true when a carry made
// it one digit longer.
bool roundTo(QString& digits, int keep) {
    if (keep >= digits.size()) return false;
    const bool up = digits.at(keep) >= QLatin1Char('5');
    digits.truncate(keep);
    if (!up) return false;
    for (int i = int(digits.size()) - 1; i >= 0; --i) {
        if (digits.at(i) != QLatin1Char('9')) {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return false;
        }
        digits[i] = QLatin1Char('0');
    }
    digits.prepend(QLatin1Char('1'));
    return true;
}

QString signed_(const Digits& d, const QString& body) {
    if (!d.negative) return body;
    QString text = body;
    text.prepend(QLatin1Char('-'));
    return text;
}

// The figure with `decimals` decimals, without group separators; empty when rounding leaves 0 of
// a figure that is not 0 (no figure turns into 0 on the screen).
QString fixed(const Digits& d, int decimals) {
    QString digits = d.all;
    int integer = d.integer;
    if (roundTo(digits, d.integer + decimals)) ++integer;
    if (!nonZero(digits) && nonZero(d.all)) return {};
    QString body = digits.left(integer);
    if (decimals > 0) body += d.point + digits.mid(integer);
    return signed_(d, body);
}

// The figure in exponent form with `significant` digits ("7.48e+10", "5e-4").
QString exponent(const Digits& d, int significant) {
    const qsizetype first = std::find_if(d.all.begin(), d.all.end(), [](QChar c) { return c != QLatin1Char('0'); }) - d.all.begin();
    if (first >= d.all.size()) return QStringLiteral("0");
    int power = d.integer - 1 - int(first);
    QString mantissa = d.all.mid(first);
    if (roundTo(mantissa, significant)) {
        ++power;
        mantissa.truncate(significant);
    }
    while (mantissa.size() > 1 && mantissa.endsWith(QLatin1Char('0'))) mantissa.chop(1);
    QString body = mantissa.left(1);
    if (mantissa.size() > 1) body += d.point + mantissa.mid(1);
    body += (power < 0 ? QStringLiteral("e-") : QStringLiteral("e+")) + QString::number(std::abs(power));
    return signed_(d, body);
}

}  // namespace

bool IsFigureText(const QString& text) {
    Digits d;
    return parse(text, d);
}

QString FigureForRoom(const QString& text, int room, const std::function<int(const QString&)>& widthOf) {
    if (widthOf(text) <= room) return text;
    Digits d;
    if (!parse(text, d)) return text;
    const auto fits = [&](const QString& t) { return !t.isEmpty() && widthOf(t) <= room; };
    // Fewer decimals, down to none: the same figure, rounded as the column would round it.
    for (int decimals = int(d.all.size()) - d.integer; decimals >= 0; --decimals)
        if (const QString t = fixed(d, decimals); fits(t)) return t;
    // Exponent form, as many significant digits as fit.
    for (int significant = int(d.all.size()); significant >= 1; --significant)
        if (const QString t = exponent(d, significant); fits(t)) return t;
    // Cut: "#" signs across the cell, at least one.
    QString marks(1, QLatin1Char('#'));
    while (widthOf(marks + QLatin1Char('#')) <= room) marks += QLatin1Char('#');
    return marks;
}

namespace {
// The room the item view style leaves a cell's text: a margin on either side.
int textRoom(const QStyleOptionViewItem& option) {
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return option.rect.width() - 2 * margin;
}
}  // namespace

QString FigureItemDelegate::drawnText(const QStyleOptionViewItem& option) const {
    const QFontMetrics fm(option.font);
    return FigureForRoom(option.text, textRoom(option), [&fm](const QString& t) { return fm.horizontalAdvance(t); });
}

void FigureItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text = drawnText(opt);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

bool FigureItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (event && view && event->type() == QEvent::ToolTip && !index.data(Qt::ToolTipRole).isValid()) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (drawnText(opt) != opt.text) {
            QToolTip::showText(event->globalPos(), opt.text, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace velm::grid
