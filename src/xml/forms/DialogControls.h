#pragma once
// The named controls the XML dialogs are built of: the object name is the name their stored
// values and their tests use.

#include <QString>

class QDateEdit;
class QLineEdit;
class QWidget;

namespace velm {

QLineEdit* NamedEdit(QWidget* parent, const char* name, int maxLength);
// A date picker with its calendar, showing "dd.MM.yyyy".
QDateEdit* NamedDatePicker(QWidget* parent, const char* name);

}  // namespace velm
