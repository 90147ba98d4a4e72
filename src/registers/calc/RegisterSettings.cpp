/*
 * Reads the register settings from the ProjectData2 variables of the project. Each variable is
 * looked up by name and parsed as a number, and it replaces its default only when it parses, so a
 * missing or bad value leaves the default.
 */
#include "RegisterSettings.h"
#include "platform/db/Connection.h"

namespace velm::registers {

namespace {

bool readNumber(const db::Connection& c, const char* name, double& out) {
    const QVariant v = c.scalar(QStringLiteral("SELECT VarValue FROM ProjectData2 WHERE VarName = ?1"),
                                {QString::fromLatin1(name)});
    if (v.isNull()) return false;
    QString text = v.toString().trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // A blank value reads as 0 rather than as unreadable.
    if (text.isEmpty()) text = QStringLiteral("0");
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok) out = d;
    return ok;
}

void readInt(const db::Connection& c, const char* name, int& out) {
    double d = out;
    // The cast truncates toward zero, so a stored "4.7" gives 4.
    if (readNumber(c, name, d)) out = int(d);
}

}  // namespace

RegisterSettings ReadRegisterSettings(const db::Connection& c) {
    RegisterSettings s;
    readInt(c, "LenSCCost", s.lenSCCost);
    readInt(c, "LenCost", s.lenCost);
    readInt(c, "TypeCost6", s.typeCost6);
    readNumber(c, "EnterCost6", s.enterCost6);
    readNumber(c, "EnterSCCost6", s.enterSCCost6);
    return s;
}

}  // namespace velm::registers
