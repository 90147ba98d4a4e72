#pragma once
#include <QString>
#include <QStringList>

namespace velm::db {
class Connection;
}

namespace velm {

// The table KLADR: its name and columns as the classifier file holds them.
inline const QString kKladrTable = QStringLiteral("KLADR");
QStringList KladrColumns();  // NAME, SOCR, CODE, INDEX, OCATD, STATUS

// Creates the table KLADR in the SQLite form of KLADR.mdb (text sizes as in the Jet file).
void CreateKladrTable(db::Connection& c);

// Reads places from tab-separated UTF-8 text into the table KLADR: a header line naming the
// six columns in the order above, then one place per line; empty lines and lines starting
// with "#" are skipped. Every code has 13 digits. Returns the number of places; throws
// std::runtime_error naming the line of the first malformed one (nothing is then written).
int ImportKladrText(const QString& tsvPath, db::Connection& c);

}  // namespace velm
