#pragma once
#include <QString>

namespace velm {

// Project variables: named text values in ProjectData2 of the open project.
// Numbers are stored with "." whatever the locale; with `asNumber` the first separator is
// converted between the stored form and the locale's form, and an empty value reads as "0".
// A missing variable reads as the empty text.
QString GetProjectVar(const QString& name, bool asNumber = false);
bool SetProjectVar(const QString& name, const QString& value, bool asNumber = false);

// The decimal separator of the user's locale.
QString LocaleDecimalSeparator();

}  // namespace velm
