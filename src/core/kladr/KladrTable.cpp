/*
 * Defines the six text columns of the classifier table, creates the table and fills it from a
 * tab-separated text file. ImportKladrText checks the header and each row before it inserts, all
 * within one transaction, so a bad line throws before the commit is reached.
 */
#include "KladrTable.h"
#include "platform/db/Connection.h"
#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

namespace velm {

namespace {

struct ColumnDef {
    const char* name;
    int size;
};
// Each size is both the declared VARCHAR length and the longest cell the import accepts.
constexpr ColumnDef kColumns[] = {{"NAME", 40}, {"SOCR", 10}, {"CODE", 13}, {"INDEX", 6}, {"OCATD", 11}, {"STATUS", 1}};

// Every import error names the physical line it was found on.
[[noreturn]] void fail(int line, const QString& why) {
    throw std::runtime_error(QStringLiteral("line %1: %2").arg(line).arg(why).toStdString());
}

}  // namespace

QStringList KladrColumns() {
    QStringList names;
    for (const auto& c : kColumns) names << QString::fromLatin1(c.name);
    return names;
}

void CreateKladrTable(db::Connection& c) {
    QStringList decls;
    for (const auto& col : kColumns)
        decls << QStringLiteral("%1 VARCHAR(%2) COLLATE NOCASE").arg(db::quoteIdentifier(QString::fromLatin1(col.name))).arg(col.size);
    c.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(kKladrTable, decls.join(QStringLiteral(", "))));
}

int ImportKladrText(const QString& tsvPath, db::Connection& c) {
    QFile f(tsvPath);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read " + tsvPath.toStdString());
    // Compiled once and shared by every call.
    static const QRegularExpression code13(QStringLiteral("^\\d{13}$"));

    db::Transaction tx(c);
    db::Statement insert = c.prepare(QStringLiteral("INSERT INTO %1 VALUES (?1, ?2, ?3, ?4, ?5, ?6)").arg(kKladrTable));
    int line = 0, rows = 0;
    bool header = true;
    while (!f.atEnd()) {
        // Blank and comment lines are counted too, so the reported number matches the file line.
        ++line;
        const QString text = QString::fromUtf8(f.readLine()).remove(QLatin1Char('\n'));
        // Lines starting with "#" and blank lines are skipped both before and after the header.
        if (text.trimmed().isEmpty() || text.startsWith(QLatin1Char('#'))) continue;
        const QStringList cells = text.split(QLatin1Char('\t'));
        if (header) {
            // The header must name the six columns exactly and in order.
            if (cells != KladrColumns()) fail(line, QStringLiteral("the header must name ") + KladrColumns().join(QLatin1Char(' ')));
            header = false;
            continue;
        }
        // Empty cells pass, except NAME, which is checked below.
        if (cells.size() != 6) fail(line, QStringLiteral("%1 cells instead of 6").arg(cells.size()));
        for (int i = 0; i < 6; ++i)
            if (cells[i].size() > kColumns[i].size) fail(line, QStringLiteral("%1 is longer than %2").arg(kColumns[i].name).arg(kColumns[i].size));
        if (cells[0].isEmpty()) fail(line, QStringLiteral("no NAME"));
        // For example, "7700000000000" passes, while a 12-digit code or one containing a letter
        // fails.
        if (!code13.match(cells[2]).hasMatch()) fail(line, QStringLiteral("CODE must have 13 digits"));
        for (int i = 0; i < 6; ++i) insert.bind(i + 1, cells[i]);
        insert.exec();
        ++rows;
    }
    // A file that is empty or holds only comments fails here even though no row was inserted.
    if (header) fail(line, QStringLiteral("no header line"));
    tx.commit();
    return rows;
}

}  // namespace velm
