/*
 * Reads and writes named project variables in ProjectData2 over the module's open connection. For
 * numeric values it converts the first decimal separator between the stored "." and the user's
 * locale. Both GetProjectVar and SetProjectVar address the first row whose VarName matches byte
 * for byte (COLLATE BINARY), so names that differ only in case are distinct variables.
 */
#include "ProjectVars.h"
#include "DataMode.h"
#include <QLocale>

namespace velm {

QString LocaleDecimalSeparator() { return QLocale().decimalPoint(); }

namespace {
QString replaceFirst(QString text, const QString& from, const QString& to) {
    const int i = text.indexOf(from);
    // Only the first occurrence is replaced, and an empty `from` changes nothing.
    if (i >= 0 && !from.isEmpty()) text.replace(i, from.size(), to);
    return text;
}
}  // namespace

QString GetProjectVar(const QString& name, bool asNumber) {
    const QVariant v = dm->ADOConnection.scalar(
        QStringLiteral("SELECT VarValue FROM ProjectData2 WHERE VarName = ?1 COLLATE BINARY LIMIT 1"), {name});
    if (!v.isValid()) return QString();  // no row
    QString value = v.toString();
    if (asNumber) {
        if (value.isEmpty()) return QStringLiteral("0");
        // With a comma locale, a stored "12.5" reads as "12,5"; in "1.2.3" only the first point is
        // converted.
        value = replaceFirst(value, QStringLiteral("."), LocaleDecimalSeparator());
    }
    return value;
}

bool SetProjectVar(const QString& name, const QString& value, bool asNumber) {
    const QString stored = asNumber ? replaceFirst(value, LocaleDecimalSeparator(), QStringLiteral(".")) : value;
    const db::Connection& c = dm->ADOConnection;
    const int changed = c.exec(QStringLiteral("UPDATE ProjectData2 SET VarValue = ?2 WHERE rowid = "
                                              "(SELECT rowid FROM ProjectData2 WHERE VarName = ?1 COLLATE BINARY LIMIT 1)"),
                               {name, stored});
    // A new row is inserted only when the UPDATE changed no row of that name; the function reports
    // true whatever happened.
    if (changed == 0)
        c.exec(QStringLiteral("INSERT INTO ProjectData2 (VarName, VarValue) VALUES (?1, ?2)"), {name, stored});
    return true;
}

}  // namespace velm
