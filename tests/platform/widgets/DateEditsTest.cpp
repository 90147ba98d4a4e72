// Date pickers show day.month.year and Russian month names even when the system locale is C or
// English (Qt would write "12 Dec 2026" and an English calendar).
#include "platform/widgets/DateEdits.h"
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLocale>
#include <gtest/gtest.h>

using namespace velm;

TEST(DateEdits, DatesReadInRussianUnderAnyLocale) {
    const QLocale saved;
    for (const QLocale& system : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(system);
        QDateEdit picker;
        ShowDatesInRussian(&picker);
        picker.setDate(QDate(2026, 12, 12));
        EXPECT_EQ(picker.text(), QStringLiteral("12.12.2026"));
        ASSERT_NE(picker.calendarWidget(), nullptr);
        EXPECT_EQ(picker.calendarWidget()->locale().standaloneMonthName(12, QLocale::LongFormat).toLower(),
                  QStringLiteral("декабрь"));
    }
    QLocale::setDefault(saved);
}
