#pragma once
// Deleting agricultural reference rows without leaving soil rows that point at nothing: each
// function either refuses (the message to show) or deletes everything that goes with the row in
// one transaction. Asking the user and recording the operation are the page's business.
#include <QString>
#include <functional>

namespace velm::db { class Connection; }

namespace velm::agro {

struct DeleteOutcome {
    QString refusal;         // not empty: nothing was deleted, show this
    bool cancelled = false;  // the confirmation said no: nothing was deleted
    int removed = 0;         // rows of the main table removed
};

// Asked once the deletion is allowed and before anything is deleted (the question that drops
// the stored values); false cancels.
using ConfirmDelete = std::function<bool()>;

// What deleting a land user takes with it.
struct LandUserLinks {
    int type1Plots = 0;
    int soilRows = 0;
};
LandUserLinks CountLandUserLinks(const db::Connection& c, qint64 zorId);

// The land user with its soil rows and its type-1 plot rows.
DeleteOutcome DeleteLandUser(db::Connection& c, qint64 zorId, const ConfirmDelete& confirm);
// Every land user of any address without a type-1 plot, with its soil rows.
DeleteOutcome DeleteLandUsersWithoutPlots(db::Connection& c, const ConfirmDelete& confirm);
// A sub-zone with its price rows; refused while soil rows use it.
DeleteOutcome DeleteSubZone(db::Connection& c, int zoneNo, const ConfirmDelete& confirm);
// A regional soil variety; refused while soil rows use it.
DeleteOutcome DeleteSoilVariety(db::Connection& c, qint64 regPochvaId, const ConfirmDelete& confirm);
// A cost set; refused while soil rows use it.
DeleteOutcome DeleteCostSet(db::Connection& c, qint64 zatratyId, const ConfirmDelete& confirm);
// Why a cost set may not be deleted (soil rows use it); empty when it may.
QString CostSetRefusal(const db::Connection& c, qint64 zatratyId);

}  // namespace velm::agro
