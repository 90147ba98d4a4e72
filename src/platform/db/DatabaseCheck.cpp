#include "DatabaseCheck.h"
#include "Connection.h"

namespace velm::db {

FileCheck QuickCheckFile(const QString& path, QString* problem) {
    try {
        const Connection c(path, Connection::Mode::ReadOnly);
        const QString result = c.scalar(QStringLiteral("PRAGMA quick_check(1)")).toString();
        if (result == QLatin1String("ok")) return FileCheck::Whole;
        if (problem) *problem = result;
        return FileCheck::Damaged;
    } catch (const std::exception& e) {
        if (problem) *problem = QString::fromUtf8(e.what());
        // SQLite tells a damaged database from a file that is none at all.
        const QString what = QString::fromUtf8(e.what());
        return what.contains(QLatin1String("malformed")) ? FileCheck::Damaged : FileCheck::Unreadable;
    }
}

}  // namespace velm::db
