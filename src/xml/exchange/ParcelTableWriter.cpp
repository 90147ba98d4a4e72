#include "xml/exchange/ParcelTableWriter.h"

#include <QStringList>

namespace velm::xml::exchange {

ParcelTableWriter::ParcelTableWriter(db::Connection& connection)
    : m_connection(connection),
      m_find(connection.prepare(QStringLiteral("SELECT ID FROM Parcels WHERE CadastralNo = ?1 ORDER BY ID LIMIT 1")))
{
    const QVariant calcNo = connection.scalar(
        QStringLiteral("SELECT dflt_value FROM pragma_table_info('Parcels') WHERE name = 'CalcNo'"));
    bool ok = false;
    const int n = calcNo.toString().toInt(&ok);
    m_defaultCalcNo = ok && n >= 1 && n <= 7 ? n : 0;
    if (m_defaultCalcNo)
        m_calcTypeRow = connection.prepare(QStringLiteral("INSERT INTO Type%1 (ParcelID) VALUES (?1)").arg(m_defaultCalcNo));
}

quint32 ParcelTableWriter::MaskOf(const ParcelValues& values)
{
    quint32 mask = 0;
    for (int c = 0; c < ParcelColumnCount; ++c)
        if (values.columns[c])
            mask |= 1u << c;
    return mask;
}

db::Statement& ParcelTableWriter::Prepared(quint32 mask, bool insert)
{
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
        sql = QStringLiteral("UPDATE Parcels SET %1 WHERE ID = ?%2").arg(sets.join(QStringLiteral(", "))).arg(columns.size() + 1);
    }
    return cache.emplace(mask, m_connection.prepare(sql)).first->second;
}

std::optional<qint64> ParcelTableWriter::Find(const QString& number)
{
    m_find.reset();
    m_find.bind(1, number);
    std::optional<qint64> id;
    if (m_find.step())
        id = m_find.int64(0);
    m_find.reset();
    return id;
}

void ParcelTableWriter::Update(qint64 id, const ParcelValues& values)
{
    const quint32 mask = MaskOf(values);
    if (!mask)
        return;
    db::Statement& s = Prepared(mask, false);
    s.reset();
    int index = 1;
    for (const auto& v : values.columns)
        if (v)
            s.bind(index++, *v);
    s.bind(index, id);
    s.exec();
}

qint64 ParcelTableWriter::Insert(const QString& number, const QString& asReceived, const ParcelValues& values)
{
    db::Statement& s = Prepared(MaskOf(values), true);
    // The plot and its calculation-type row go in together or not at all.
    std::optional<db::Transaction> both;
    if (m_defaultCalcNo)
        both.emplace(m_connection);
    s.reset();
    s.bind(1, number);
    s.bind(2, asReceived);
    int index = 3;
    for (const auto& v : values.columns)
        if (v)
            s.bind(index++, *v);
    s.exec();
    const qint64 id = m_connection.lastInsertRowId();
    if (m_calcTypeRow) {
        m_calcTypeRow->reset();
        m_calcTypeRow->bind(1, id);
        m_calcTypeRow->exec();
    }
    if (both)
        both->commit();
    return id;
}

}  // namespace velm::xml::exchange
