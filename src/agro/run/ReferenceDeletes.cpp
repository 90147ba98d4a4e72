/*
 * Checks and deletes rows of the agricultural reference tables. Each public deletion first works
 * out a refusal from counts of ZorPochvy rows that point at the row, then asks the confirmation,
 * and only then deletes. The deletions that span several tables run in one transaction and remove
 * child rows before the parent row.
 */
#include "ReferenceDeletes.h"

#include "platform/CountWords.h"
#include "platform/db/Connection.h"

namespace velm::agro {

namespace {

int Count(const db::Connection& c, const QString& sql, const QVariant& key) {
    // The key is bound to ?1, and the single value returned is converted to an int.
    return c.scalar(sql, {key}).toInt();
}

int SoilRowsUsing(const db::Connection& c, const char* column, const QVariant& key) {
    return Count(c, QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE %1 = ?1").arg(QLatin1String(column)), key);
}

// Soil rows that would point at nothing must not be left: the run would value them from zeros.
// `what` names a thing of feminine gender in the accusative ("почвенную разновидность").
QString InUse(const db::Connection& c, const char* column, const QVariant& key, const QString& what) {
    const int rows = SoilRowsUsing(c, column, key);
    // No soil row uses the key, so there is nothing to refuse.
    if (rows == 0) return {};
    return QStringLiteral("Нельзя удалить %1: на неё ссылаются почвенные разности землепользований (%2)!!!")
        .arg(what, RecordCountWords(rows));
}

bool Confirmed(const ConfirmDelete& confirm, DeleteOutcome& out) {
    // A null confirmation counts as yes. A false answer sets cancelled and stops the deletion.
    out.cancelled = confirm && !confirm();
    return !out.cancelled;
}

// A row of a reference table (keyed by ID) that soil rows point to through `column`.
DeleteOutcome DeleteUnused(db::Connection& c, const char* table, const char* column, qint64 id, const QString& refusal,
                           const ConfirmDelete& confirm) {
    DeleteOutcome out;
    out.refusal = refusal;
    // The refusal is checked before asking, so the user is never asked about a deletion that
    // cannot happen.
    if (!out.refusal.isEmpty() || !Confirmed(confirm, out)) return out;
    // Only one table is touched, so no transaction is opened; removed takes exec's result.
    out.removed = c.exec(QStringLiteral("DELETE FROM %1 WHERE ID = ?1").arg(QLatin1String(table)), {id});
    return out;
}

}  // namespace

LandUserLinks CountLandUserLinks(const db::Connection& c, qint64 zorId) {
    return {Count(c, QStringLiteral("SELECT COUNT(*) FROM Type1 WHERE ZorID = ?1"), zorId),
            Count(c, QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE ZorID = ?1"), zorId)};
}

DeleteOutcome DeleteLandUser(db::Connection& c, qint64 zorId, const ConfirmDelete& confirm) {
    DeleteOutcome out;
    if (!Confirmed(confirm, out)) return out;
    db::Transaction t(c);
    // Soil rows and plots are deleted before the land user itself, and all three are committed
    // together.
    c.exec(QStringLiteral("DELETE FROM ZorPochvy WHERE ZorID = ?1"), {zorId});
    c.exec(QStringLiteral("DELETE FROM Type1 WHERE ZorID = ?1"), {zorId});
    out.removed = c.exec(QStringLiteral("DELETE FROM Zors WHERE ID = ?1"), {zorId});
    t.commit();
    return out;
}

DeleteOutcome DeleteLandUsersWithoutPlots(db::Connection& c, const ConfirmDelete& confirm) {
    static const QString kWithoutPlots =
        QStringLiteral("SELECT ID FROM Zors WHERE NOT EXISTS (SELECT 1 FROM Type1 WHERE Type1.ZorID = Zors.ID)");
    DeleteOutcome out;
    if (!Confirmed(confirm, out)) return out;
    db::Transaction t(c);
    // The subquery is evaluated separately in each statement, so the soil rows must go first. Once
    // the Zors rows are deleted, the subquery would no longer find them, and their soil rows would
    // stay.
    c.exec(QStringLiteral("DELETE FROM ZorPochvy WHERE ZorID IN (") + kWithoutPlots + QLatin1Char(')'), {});
    out.removed = c.exec(QStringLiteral("DELETE FROM Zors WHERE ID IN (") + kWithoutPlots + QLatin1Char(')'), {});
    t.commit();
    return out;
}

DeleteOutcome DeleteSubZone(db::Connection& c, int zoneNo, const ConfirmDelete& confirm) {
    DeleteOutcome out;
    // As in DeleteUnused, the refusal is worked out before the confirmation is asked.
    out.refusal = InUse(c, "AgroZoneNo", zoneNo, QStringLiteral("агроклиматическую подзону № %1").arg(zoneNo));
    if (!out.refusal.isEmpty() || !Confirmed(confirm, out)) return out;
    db::Transaction t(c);
    // The sub-zone's price rows in VegetableCosts are removed in the same transaction.
    c.exec(QStringLiteral("DELETE FROM VegetableCosts WHERE AgroZoneNo = ?1"), {zoneNo});
    out.removed = c.exec(QStringLiteral("DELETE FROM AgroZones WHERE No = ?1"), {zoneNo});
    t.commit();
    return out;
}

DeleteOutcome DeleteSoilVariety(db::Connection& c, qint64 regPochvaId, const ConfirmDelete& confirm) {
    return DeleteUnused(c, "RegPochvy", "RegPochvaID", regPochvaId,
                        InUse(c, "RegPochvaID", regPochvaId, QStringLiteral("почвенную разновидность")), confirm);
}

DeleteOutcome DeleteCostSet(db::Connection& c, qint64 zatratyId, const ConfirmDelete& confirm) {
    // The refusal here comes from CostSetRefusal, which is also public, so a page can show it
    // before offering the deletion.
    return DeleteUnused(c, "Zatraty", "ZatratyID", zatratyId, CostSetRefusal(c, zatratyId), confirm);
}

QString CostSetRefusal(const db::Connection& c, qint64 zatratyId) {
    // The check is the same count of ZorPochvy rows as InUse, but the message asks the user to
    // replace the costs.
    if (SoilRowsUsing(c, "ZatratyID", zatratyId) == 0) return {};
    return QStringLiteral("Затраты, которые Вы хотите удалить, используются в таблице \"Почвенные разности по землепользованиям\". "
                          "Замените их на другие затраты и повторите попытку удаления.");
}

}  // namespace velm::agro
