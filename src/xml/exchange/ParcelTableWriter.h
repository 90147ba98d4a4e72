#pragma once
// Writes plots read from a list into Parcels on a connection of the loader's own: looks a plot
// up by its normal number, updates the columns the list gave, or appends a new row (with its
// calculation-type row when the new row has a calculation type).

#include "xml/exchange/ParcelFields.h"

#include "platform/db/Connection.h"

#include <QByteArray>
#include <QHash>

#include <map>
#include <optional>

namespace velm::xml::exchange {

class ParcelTableWriter {
public:
    explicit ParcelTableWriter(db::Connection& connection);

    // The first row (by ID) whose CadastralNo equals the number (UTF-8; a normal number, so
    // case does not matter).
    std::optional<qint64> Find(const QByteArray& number);
    void Update(qint64 id, const ParcelRow& row);
    qint64 Insert(const QByteArray& number, const QByteArray& asReceived, const ParcelRow& row);

private:
    db::Statement& Prepared(quint32 mask, bool insert);
    static quint32 MaskOf(const ParcelRow& row);
    // Binds the given columns from `index` on; returns the next index.
    int BindColumns(db::Statement& statement, int index, const ParcelRow& row);

    db::Connection& m_connection;
    db::Statement m_find;
    std::map<quint32, db::Statement> m_updates;
    std::map<quint32, db::Statement> m_inserts;
    int m_defaultCalcNo = 0;  // the calculation type a new row gets from the table's default
    std::optional<db::Statement> m_calcTypeRow;  // its row in that type's table
    // A table without plots when the load began (a new project) is searched in memory: only the
    // rows added since can match.
    bool m_startedEmpty = false;
    QHash<QByteArray, qint64> m_added;
};

}  // namespace velm::xml::exchange
