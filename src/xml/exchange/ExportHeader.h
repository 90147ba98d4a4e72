#pragma once
// The header fields of the exported documents, read from the project on the interface thread
// before an export starts, so that the worker reads nothing of the data module.

#include <QDate>
#include <QString>

namespace velm::xml::exchange {

struct ExportHeader {
    QDate documentDate;      // valuation date
    QString documentNo;      // approving document: number, name, date
    QString documentName;
    QDate documentDateDoc;
    QString senderKod;
    QString senderName;
    QString senderAppointment;
    QString senderFIO;
    QString senderEMail;
    QString senderTelephone;
    QString recipientKod;
    QString recipientName;
    QString dateFormat = QStringLiteral("yyyy-MM-dd");  // Qt date format of every date written
    QDate today = QDate::currentDate();

    QString Date(const QDate& date) const { return date.toString(dateFormat); }
};

}  // namespace velm::xml::exchange
