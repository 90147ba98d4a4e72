/*
 * Stores plots in Parcels through statements that are prepared once for each set of present
 * columns. They are cached by a bit mask of those columns, with separate caches for inserts and
 * updates. The constructor reads the table's default CalcNo; for a default of 1 to 7 it prepares
 * an insert into the matching Type table, so each new plot also gets a row there. Find queries the
 * table or, when the table began empty, only an in-memory map that Insert fills with each stored
 * number and its ID.
 */
#include "xml/exchange/ParcelTableWriter.h"

#include "platform/db/DbError.h"

#include <QStringList>

namespace velm::xml::exchange {

ParcelTableWriter::ParcelTableWriter(db::Connection& connection)
    : m_connection(connection),
      m_find(connection.prepare(QStringLiteral("SELECT ID FROM Parcels WHERE CadastralNo = ?1 ORDER BY ID LIMIT 1")))
{
    // The default comes back as its SQL text, so a default of 3 reads "3" and selects Type3; no
    // default, a non-number or a value outside 1 to 7 leaves 0, and no type row is prepared.
    const QVariant calcNo = connection.scalar(
        QStringLiteral("SELECT dflt_value FROM pragma_table_info('Parcels') WHERE name = 'CalcNo'"));
    bool ok = false;
    const int n = calcNo.toString().toInt(&ok);
    m_defaultCalcNo = ok && n >= 1 && n <= 7 ? n : 0;
    if (m_defaultCalcNo)
        m_calcTypeRow = connection.prepare(QStringLiteral("INSERT INTO Type%1 (ParcelID) VALUES (?1)").arg(m_defaultCalcNo));
    // The writer works inside the load's transaction: what the table holds now stays as it is
    // but for the rows the writer adds.
    m_startedEmpty = !connection.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Parcels)")).toBool();
}

namespace {

// Binds bytes that the caller keeps until the statement has run (SQLITE_STATIC).
void BindText(db::Statement& statement, int index, const QByteArray& text)
{
    // SQLite keeps a pointer to the bytes instead of copying them, so they must stay unchanged
    // until the statement has run.
    const int rc = sqlite3_bind_text(statement.handle(), index, text.constData(), int(text.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        throw db::DbError(sqlite3_errstr(rc), rc);
}

}  // namespace

quint32 ParcelTableWriter::MaskOf(const ParcelRow& row)
{
    // Bit c is set for each column with a value; with only colName (2) and colArea (4) present the
    // mask is 0b10100, that is 20.
    quint32 mask = 0;
    for (int c = 0; c < ParcelColumnCount; ++c)
        if (row[size_t(c)].kind != ColumnValue::Kind::Absent)
            mask |= 1u << c;
    return mask;
}

int ParcelTableWriter::BindColumns(db::Statement& statement, int index, const ParcelRow& row)
{
    // Enum order with Absent columns skipped is the column order Prepared builds from the same
    // mask, so each value lands on its own placeholder.
    for (const ColumnValue& v : row) {
        switch (v.kind) {
        case ColumnValue::Kind::Absent:
            continue;
        case ColumnValue::Kind::Null:
            statement.bind(index, QVariant());
            break;
        case ColumnValue::Kind::Integer:
            statement.bind(index, v.integer);
            break;
        case ColumnValue::Kind::Real:
            statement.bind(index, v.real);
            break;
        case ColumnValue::Kind::Text:
            BindText(statement, index, v.text);
            break;
        }
        ++index;
    }
    return index;
}

db::Statement& ParcelTableWriter::Prepared(quint32 mask, bool insert)
{
    // Each distinct mask is prepared once and then reused for every later row with the same
    // columns.
    auto& cache = insert ? m_inserts : m_updates;
    auto it = cache.find(mask);
    if (it != cache.end())
        return it->second;
    // Column names come from the program's own list only.
    QStringList columns;
    for (int c = 0; c < ParcelColumnCount; ++c)
        if (mask & (1u << c))
            columns << db::quoteIdentifier(QLatin1String(ParcelColumnName(c)));
    QString sql;
    if (insert) {
        QStringList marks;
        // Two extra marks are for the numbers bound first, so mask 20 gives the columns
        // CadastralNo, CadastralNo2, Name and Area with ?1 to ?4.
        for (int i = 0; i < columns.size() + 2; ++i)
            marks << QStringLiteral("?%1").arg(i + 1);
        columns.prepend(QStringLiteral("CadastralNo2"));
        columns.prepend(QStringLiteral("CadastralNo"));
        sql = QStringLiteral("INSERT INTO Parcels (%1) VALUES (%2)").arg(columns.join(QStringLiteral(", ")),
                                                                        marks.join(QStringLiteral(", ")));
    } else {
        QStringList sets;
        for (int i = 0; i < columns.size(); ++i)
            sets << QStringLiteral("%1 = ?%2").arg(columns[i]).arg(i + 1);
        // The ID takes the mark after the last column: mask 20 gives SET Name = ?1, Area = ?2
        // WHERE ID = ?3, which is the index BindColumns returns in Update.
        sql = QStringLiteral("UPDATE Parcels SET %1 WHERE ID = ?%2").arg(sets.join(QStringLiteral(", "))).arg(columns.size() + 1);
    }
    return cache.emplace(mask, m_connection.prepare(sql)).first->second;
}

std::optional<qint64> ParcelTableWriter::Find(const QByteArray& number)
{
    if (m_startedEmpty) {
        const auto it = m_added.constFind(number);
        return it == m_added.cend() ? std::nullopt : std::optional<qint64>(*it);
    }
    // The second reset ends the read, so the statement is not left mid-step between calls.
    m_find.reset();
    BindText(m_find, 1, number);
    std::optional<qint64> id;
    if (m_find.step())
        id = m_find.int64(0);
    m_find.reset();
    return id;
}

void ParcelTableWriter::Update(qint64 id, const ParcelRow& row)
{
    const quint32 mask = MaskOf(row);
    // There is nothing to change, and an empty SET list would not be valid SQL.
    if (!mask)
        return;
    db::Statement& s = Prepared(mask, false);
    s.reset();
    s.bind(BindColumns(s, 1, row), id);
    s.exec();
}

qint64 ParcelTableWriter::Insert(const QByteArray& number, const QByteArray& asReceived, const ParcelRow& row)
{
    // Unlike Update, an empty mask still inserts a row that holds only the two numbers.
    db::Statement& s = Prepared(MaskOf(row), true);
    // The plot and its calculation-type row go in together or not at all.
    std::optional<db::Transaction> both;
    if (m_defaultCalcNo)
        both.emplace(m_connection);
    s.reset();
    BindText(s, 1, number);
    BindText(s, 2, asReceived);
    BindColumns(s, 3, row);
    s.exec();
    // The ID is read before the type insert, which would replace the connection's last rowid.
    const qint64 id = m_connection.lastInsertRowId();
    if (m_calcTypeRow) {
        m_calcTypeRow->reset();
        m_calcTypeRow->bind(1, id);
        m_calcTypeRow->exec();
    }
    if (both)
        both->commit();
    // This is reached only when every step succeeded, so a failed insert leaves no entry in the
    // map.
    if (m_startedEmpty)
        m_added.insert(number, id);  // a number is stored once: a later plot of it is an update
    return id;
}

}  // namespace velm::xml::exchange
