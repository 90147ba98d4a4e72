#pragma once
#include <QString>

namespace velm {

// The file name of the address classifier, whatever its format inside.
inline const QString kKladrFileName = QStringLiteral("KLADR.mdb");

// Where the classifier is looked for. When the "KLADRPath" setting is present
// (`configuredFolder` not null) only that folder counts. Otherwise the program's folder and
// then its three nearest ancestors are tried, and the first that holds the file wins.
// Returns the path of the file; when no folder holds it, the last path tried (which does
// not exist).
QString KladrFilePath(const QString& configuredFolder, const QString& programFolder);

}  // namespace velm
