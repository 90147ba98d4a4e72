#include "PlotValuesStamp.h"
#include "platform/db/Connection.h"
#include <QCryptographicHash>

namespace velm::registers {

QString PlotValuesStamp(const db::Connection& connection) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    db::Statement rows = connection.prepare(QStringLiteral(
        "SELECT ID, KLADR, CalcNo, SegmentID, Area, SCCost, Cost, AvSCCost, Servitut, ServitutPercent FROM Parcels "
        "ORDER BY ID"));
    while (rows.step()) {
        for (int i = 0; i < rows.columnCount(); ++i) {
            hash.addData(rows.isNull(i) ? QByteArrayView("\x01") : QByteArrayView(rows.text(i).toUtf8()));
            hash.addData(QByteArrayView("\x1f"));
        }
        hash.addData(QByteArrayView("\x1e"));
    }
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace velm::registers
