#pragma once
#include <QString>

namespace velm {

// Numbers written into SQL text or files always use "." as the decimal point, whatever the
// user's locale says (printf("%lf") would write a comma under a Russian locale).
// SqlFloat prints like "%lf": six decimals.
QString SqlFloat(double value);
// Shortest general form with up to 15 significant digits ("%.15g"), "." as decimal point.
QString SqlGeneral(double value);
// Doubles every apostrophe so that text can stand between apostrophes in SQL.
QString QuoteSqlText(const QString& text);
// Escapes LIKE metacharacters ('%', '_' and the escape itself) with '\\'; use with ESCAPE '\\'.
QString EscapeLike(const QString& text);

}  // namespace velm
