/*
 * Builds named line edits and date pickers for the XML dialogs, and reads dates kept as project
 * variables. ProjectValuationDate calls ProjectDateVar with the start of the current year as its
 * fallback.
 */
#include "xml/forms/DialogControls.h"
#include "core/ProjectVars.h"
#include "platform/widgets/DateEdits.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>

namespace velm {

QLineEdit* NamedEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    return e;
}

QDateEdit* NamedDatePicker(QWidget* parent, const char* name)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    ShowDatesInRussian(d);
    return d;
}

QDate ProjectDateVar(const QString& name, const QDate& fallback)
{
    const QString text = GetProjectVar(name).trimmed();
    if (text.isEmpty())
        return fallback;
    // ISO is tried first, then the locale's short form, then the fixed day-month-year form, and
    // the first form that parses wins.
    QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid())
        d = QLocale().toDate(text, QLocale::ShortFormat);
    if (!d.isValid())
        d = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    // Text that parses as none of the three forms gives the fallback, just as empty text does.
    return d.isValid() ? d : fallback;
}

QDate ProjectValuationDate()
{
    return ProjectDateVar(QStringLiteral("DocumentDate"), QDate(QDate::currentDate().year(), 1, 1));
}

}  // namespace velm
