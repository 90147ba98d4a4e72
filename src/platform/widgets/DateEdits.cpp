/*
 * Sets a date picker to a Russian day.month.year display with a calendar popup.
 */
#include "platform/widgets/DateEdits.h"

#include <QDateEdit>
#include <QLocale>

namespace velm {

void ShowDatesInRussian(QDateEdit* picker) {
    picker->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    picker->setCalendarPopup(true);
}

}  // namespace velm
