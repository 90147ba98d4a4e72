#pragma once
// The named controls the XML dialogs are built of: the object name is the name their stored
// values and their tests use.

#include <QDate>
#include <QString>

class QDateEdit;
class QLineEdit;
class QWidget;

namespace velm {

QLineEdit* NamedEdit(QWidget* parent, const char* name, int maxLength);
// A date picker with its calendar, showing "dd.MM.yyyy".
QDateEdit* NamedDatePicker(QWidget* parent, const char* name);

// A date kept as a project variable (ISO form; older projects hold the locale's short date);
// `fallback` when it is empty or does not read as a date.
QDate ProjectDateVar(const QString& name, const QDate& fallback);
// The date of valuation both exports propose until the user sets one: the project's
// ("DocumentDate", kept by the results export), else 1 January of the current year.
QDate ProjectValuationDate();

}  // namespace velm
