#pragma once
// Writes plots read from a list into Parcels on a connection of the loader's own: looks a plot
// up by its normal number, updates the columns the list gave, or appends a new row (with its
// calculation-type row when the new row has a calculation type).

#include "xml/exchange/ParcelFields.h"

#include "platform/db/Connection.h"

#include <map>
#include <optional>

namespace velm::xml::exchange {

class ParcelTableWriter {
public:
    explicit ParcelTableWriter(db::Connection& connection);

    // The first row (by ID) whose CadastralNo equals the number.
    std::optional<qint64> Find(const QString& number);
    void Update(qint64 id, const ParcelValues& values);
    qint64 Insert(const QString& number, const QString& asReceived, const ParcelValues& values);

private:
    db::Statement& Prepared(quint32 mask, bool insert);
    static quint32 MaskOf(const ParcelValues& values);

    db::Connection& m_connection;
    db::Statement m_find;
    std::map<quint32, db::Statement> m_updates;
    std::map<quint32, db::Statement> m_inserts;
    int m_defaultCalcNo = 0;  // the calculation type a new row gets from the table's default
    std::optional<db::Statement> m_calcTypeRow;  // its row in that type's table
};

}  // namespace velm::xml::exchange
