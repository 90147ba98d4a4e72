/*
 * Guards stored calculation results against stale inputs. Each kind of result has a global flag
 * saying it is stored, and before an input changes the user is asked whether to erase it. Yes runs
 * the erasing UPDATEs in one transaction and then clears the flags; No changes nothing. OneChange
 * counts nested group changes in openChanges, so a No given inside one answers every later
 * question in it without a dialog until the outermost OneChange ends.
 */
#include "ResultInvalidation.h"
#include "DataMode.h"
#include "platform/AppMessageBox.h"
#include <initializer_list>

namespace velm {

namespace {
int openChanges = 0;
bool changeDeclined = false;

bool askDrop(bool flag, const QString& question) {
    if (!flag) return true;
    // Inside an open group change, an earlier No answers every later question.
    if (openChanges > 0 && changeDeclined) return false;
    const bool agreed = AppMessageBox(question, MB_QUESTION) != ID_NO;
    // A No is remembered only inside a group change; outside one, each ask shows the dialog again.
    if (!agreed && openChanges > 0) changeDeclined = true;
    return agreed;
}

void drop(bool& flag, const QStringList& statements, std::initializer_list<bool*> alsoCleared) {
    if (!flag) return;
    {
        db::Transaction tr(dm->ADOConnection);
        for (const QString& sql : statements) dm->ADOConnection.exec(sql);
        tr.commit();
    }
    // The flags are cleared only after the commit: a statement that throws skips this, so the
    // flags still say the results are stored.
    flag = false;
    for (bool* f : alsoCleared) *f = false;
}

bool confirmDrop(bool& flag, const QString& question, const QStringList& statements,
                 std::initializer_list<bool*> alsoCleared) {
    if (!askDrop(flag, question)) return false;
    drop(flag, statements, alsoCleared);
    return true;
}

struct StaleKind {
    bool* flag;
    const char* question;
    const char* statement;
};

// Type3Costs falls out of the switch to the shared return below, so every value other than
// Type1ParcelCosts maps to the type-3 flag, question and statement.
StaleKind kindOf(StaleResults results) {
    switch (results) {
    case StaleResults::Type1ParcelCosts:
        return {&Type1CostsCalculated,
                "При изменении данных будут удалены значения УПКС участков по 1 ВР. Сохранить изменения?",
                "UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE CalcNo = 1"};
    case StaleResults::Type3Costs:
        break;
    }
    return {&Type3CostsCalculated, "При изменении данных будут удалены значения УПКС по 3 ВР. Сохранить изменения?",
            "UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE CalcNo = 3"};
}

bool confirmDrop(StaleResults results) {
    const StaleKind k = kindOf(results);
    return confirmDrop(*k.flag, QString::fromUtf8(k.question), DropStatements(results), {});
}
}  // namespace

bool ConfirmDropType1Costs() {
    // Soil costs feed the type-1 plot costs, so erasing them also erases plot costs with CalcNo 1
    // and clears Type1CostsCalculated along with SoilCostsCalculated.
    return confirmDrop(SoilCostsCalculated,
                       QStringLiteral("При изменении данных будут удалены значения УПКС по 1 ВР. Сохранить изменения?"),
                       {QStringLiteral("UPDATE ZorPochvy SET SCCost = NULL"),
                        QStringLiteral("UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE CalcNo = 1")},
                       {&Type1CostsCalculated});
}

bool ConfirmDropType1ParcelCosts() { return confirmDrop(StaleResults::Type1ParcelCosts); }

bool ConfirmDropType3Costs() { return confirmDrop(StaleResults::Type3Costs); }

bool AskDropType1ParcelCosts() { return AskDropResults(StaleResults::Type1ParcelCosts); }

void DropType1ParcelCosts() {
    const StaleKind k = kindOf(StaleResults::Type1ParcelCosts);
    drop(*k.flag, DropStatements(StaleResults::Type1ParcelCosts), {});
}

bool AskDropResults(StaleResults results) {
    const StaleKind k = kindOf(results);
    return askDrop(*k.flag, QString::fromUtf8(k.question));
}

bool ResultsStored(StaleResults results) { return *kindOf(results).flag; }

QStringList DropStatements(StaleResults results) { return {QString::fromUtf8(kindOf(results).statement)}; }

void DropResultsIn(StaleResults results, db::Connection& c) {
    if (!ResultsStored(results)) return;
    for (const QString& sql : DropStatements(results)) c.exec(sql);
}

void ResultsDropped(StaleResults results) { *kindOf(results).flag = false; }

bool ChangeType3Inputs(db::Connection& c, bool changes, const std::function<void()>& change) {
    // With no change, or nothing stored, `change` runs outside any transaction opened here, and no
    // refresh is requested.
    if (!changes || !ResultsStored(StaleResults::Type3Costs)) {
        change();
        return true;
    }
    if (!AskDropResults(StaleResults::Type3Costs)) return false;
    {
        db::Transaction transaction(c);
        DropResultsIn(StaleResults::Type3Costs, c);
        change();
        transaction.commit();
    }
    // This is reached only after the commit; an exception from `change` skips it, leaving the flag
    // set.
    ResultsDropped(StaleResults::Type3Costs);
    // The lists of all plots and of the type-3 plots show the values.
    if (dm) dm->RefreshPending[0] = dm->RefreshPending[3] = true;
    return true;
}

OneChange::OneChange() {
    // Only the outermost OneChange resets the remembered No; nested ones share it, and the last
    // one to end resets it again.
    if (openChanges++ == 0) changeDeclined = false;
}

OneChange::~OneChange() {
    if (--openChanges == 0) changeDeclined = false;
}

bool OneChange::Declined() { return openChanges > 0 && changeDeclined; }

}  // namespace velm
