/*
 * Turns captions and project settings into display strings and queries the type-3 plots.
 * WrapCaption swaps blanks for the grid header's "||" break. MakeCostFormats builds three-section
 * number formats; SetCostFormats feeds it LenSCCost and LenCost from the project and throws when
 * either is not an integer. Type3MaxOf and Type3MinOf share one aggregate query over Type3 joined
 * with Parcels.
 */
#include "Functions.h"
#include "DataMode.h"
#include "ProjectVars.h"
#include <stdexcept>

namespace velm {

QString WrapCaption(const QString& text, int lineLength) {
    QString s = text;
    int lastBlank = 0, count = 0;
    // 1-based positions as the caption rules are written.
    for (int pos = 1; pos < s.size(); ++pos) {
        if (s[pos - 1] == QLatin1Char(' ')) lastBlank = pos;
        ++count;
        if (count >= lineLength && lastBlank != 0) {
            s.remove(lastBlank - 1, 1);
            s.insert(lastBlank - 1, QStringLiteral("||"));
            // Once the loop increments, scanning resumes at the first character after the inserted
            // "||"; for example "ab cd ef" with lineLength 3 becomes "ab||cd||ef".
            pos = lastBlank + 1;
            lastBlank = 0;
            count = 0;
        }
    }
    return s;
}

CostFormats MakeCostFormats(int lenSCCost, int lenCost, bool zeroAsDash) {
    const QString zero = zeroAsDash ? QStringLiteral("-") : QStringLiteral("#");
    auto make = [&](int n) {
        const QString zeros(n, QLatin1Char('0'));
        // The sections are positive;negative;zero, so make(2) with zeroAsDash gives
        // "0.00;-0.00;-".
        return QStringLiteral("0.") + zeros + QStringLiteral(";-0.") + zeros + QLatin1Char(';') + zero;
    };
    return {make(lenSCCost), make(lenCost)};
}

CostFormats SetCostFormats(bool zeroAsDash) {
    auto readInt = [](const char* name) {
        const QString t = GetProjectVar(QLatin1String(name));
        bool ok = false;
        // Surrounding blanks are accepted; an empty or non-numeric value throws with the text
        // quoted.
        const int v = t.trimmed().toInt(&ok);
        if (!ok) throw std::runtime_error(("'" + t + "' is not a valid integer value").toStdString());
        return v;
    };
    return MakeCostFormats(readInt("LenSCCost"), readInt("LenCost"), zeroAsDash);
}

namespace {
double type3Extreme(const char* fn, const QString& expression) {
    const QVariant v = dm->ADOConnection.scalar(QStringLiteral("SELECT %1(%2) AS DataValue FROM Type3 LEFT JOIN Parcels ON Type3.ParcelID=Parcels.ID ")
                                                    .arg(QLatin1String(fn), expression));
    return v.isValid() ? v.toDouble() : 0.0;
}
}  // namespace

double Type3MaxOf(const QString& expression) { return type3Extreme("MAX", expression); }
double Type3MinOf(const QString& expression) { return type3Extreme("MIN", expression); }

}  // namespace velm
