/*
 * Keeps one program-wide set of soil rows and their computed figures behind the shared list
 * dataset `adsCalcPochvy`. Load rewrites that list's query for a land user or an address, opens it
 * and computes. Follow recomputes when another page left rows the figures do not match, and
 * Realign re-orders the figures after a re-sort. Clear resets everything when a project closes.
 * Readers index the figures by record number, so they first ask Aligned, which compares the row
 * count and the identities of the first and last records; every change ends by emitting Changed.
 */
#include "CalcPochvyFigures.h"
#include "agro/calc/AgroReader.h"
#include "core/DataMode.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include <QApplication>
#include <QProgressDialog>
#include <algorithm>
#include <map>

namespace velm {

namespace {

// The list's query: the rows ReadSoilRows selects, in the order of the soil code. The condition
// is the reader's own, its values bound by name.
QString ListSql(const agro::SoilRowsCondition& cond) {
    // Each '?' in turn becomes a named parameter: " = ? AND x = ?" with two values gives " = :p0
    // AND x = :p1". The text follows "WHERE ZorPochvy.ZorID" directly, so it must start with the
    // comparison, as Follow's " <> 0" does.
    QString where = cond.sql;
    for (int i = 0; i < cond.params.size(); ++i) {
        const int at = where.indexOf(QLatin1Char('?'));
        if (at >= 0) where.replace(at, 1, QStringLiteral(":p%1").arg(i));
    }
    return QStringLiteral(
               "SELECT ZorPochvy.*, Zatraty.*, RegPochvy.* "
               "FROM (ZorPochvy LEFT JOIN RegPochvy ON ZorPochvy.RegPochvaID = RegPochvy.ID) "
               "LEFT JOIN Zatraty ON ZorPochvy.ZatratyID = Zatraty.ID WHERE ZorPochvy.ZorID") +
           where + QStringLiteral(" ORDER BY RegPochvy.Code, ZorPochvy.ZorID, ZorPochvy.AgroZoneNo");
}

// Reads the same three fields as ActiveId, so a figure row and a listed record can be compared for
// identity.
agro::SoilRowId IdOf(const agro::SoilRow& r) { return {r.zorId, r.regPochvaId, r.agroZoneNo}; }

// The identity of the list's record that is active for reading.
agro::SoilRowId ActiveId(db::DataSet& ds) {
    return {ds.field(QStringLiteral("ZorID")).value().toLongLong(),
            ds.field(QStringLiteral("RegPochvaID")).value().toLongLong(),
            ds.field(QStringLiteral("AgroZoneNo")).value().toInt()};
}

}  // namespace

TCalcPochvyFigures& CalcPochvyFigures() {
    // Built once on first use and never deleted; the Closing connection is therefore made only
    // once.
    static TCalcPochvyFigures* figures = [] {
        auto* f = new TCalcPochvyFigures;
        // A project closed takes its rows along: nothing of them is listed in the next one.
        QObject::connect(&ProjectEvents(), &TProjectEvents::Closing, f, [f] { f->Clear(); });
        return f;
    }();
    return *figures;
}

// Null without a data module; every caller checks for that before touching the list.
db::DataSet* TCalcPochvyFigures::List() { return dm ? dm->adsCalcPochvy : nullptr; }

std::vector<agro::SoilRowId> TCalcPochvyFigures::ListedIds() const {
    std::vector<agro::SoilRowId> ids;
    db::DataSet* ds = List();
    if (!ds || !ds->isActive()) return ids;
    ids.reserve(std::size_t(ds->recordCount()));
    // Record numbers are 1-based; the ids come out in list order, which is the index order the
    // figures are kept in. A closed list gives an empty vector.
    for (int recNo = 1; recNo <= ds->recordCount(); ++recNo) {
        db::DataSet::RecordPeek peek(*ds, recNo);
        ids.push_back(ActiveId(*ds));
    }
    return ids;
}

void TCalcPochvyFigures::Load(qint64 zorId, const QString& addressCode, QWidget* progressParent) {
    db::DataSet* ds = List();
    if (!ds || !dm->Connected()) return;
    const agro::SoilRowsCondition cond = agro::BuildSoilRowsCondition(zorId, addressCode);
    // The request is recorded before opening, so the pages' pickers follow even a load whose open
    // fails.
    loadedZor_ = zorId;
    loadedAddress_ = addressCode;
    ds->close();
    // Only the first Load captures the query the list had before any land user; Clear restores it.
    if (emptyListSql_.isEmpty()) emptyListSql_ = ds->sql();
    // Drops any local sort so the rows arrive in the ORDER BY order the figures are computed for.
    ds->setIndexFieldNames(QString());
    ds->setSql(ListSql(cond));
    for (int i = 0; i < cond.params.size(); ++i) ds->setParam(QStringLiteral("p%1").arg(i), cond.params[i]);
    // Emptied before the open so that a failed open leaves no stale figures; emitting Changed then
    // unbinds the grids.
    figures_ = {};
    try {
        ds->open();
    } catch (const std::exception& e) {
        dm->ShowDbError(e);
        emit Changed();
        return;
    }
    Compute(cond, progressParent);
}

void TCalcPochvyFigures::Follow(QWidget* progressParent) {
    db::DataSet* ds = List();
    // Nothing to do for a closed or empty list, or when the figures already belong to its rows.
    if (!ds || !ds->isActive() || ds->isEmpty() || Aligned()) return;
    const std::vector<agro::SoilRowId> ids = ListedIds();
    // The rows of one land user are read as such; a longer list from every land user.
    const bool oneLandUser = std::all_of(ids.begin(), ids.end(), [&ids](const agro::SoilRowId& id) {
        return id.zorId == ids.front().zorId;
    });
    Compute(oneLandUser ? agro::BuildSoilRowsCondition(ids.front().zorId, QString())
                        : agro::SoilRowsCondition{QStringLiteral(" <> 0"), {}, false},
            progressParent);
}

void TCalcPochvyFigures::Compute(const agro::SoilRowsCondition& selection, QWidget* progressParent) {
    const std::vector<agro::SoilRowId> ids = ListedIds();
    // The dialog's range is the listed row count; it appears only if the work takes longer than
    // 500 ms.
    QProgressDialog progress(QStringLiteral("Расчет"), QStringLiteral("Отмена"), 0, int(ids.size()), progressParent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        figures_ = agro::ComputeSoilFigures(dm->ADOConnection, selection, ids, [&progress](int i) {
            // The bar is updated only every 64th row to keep the loop cheap; returning false
            // cancels the computation.
            if (i % 64 == 0) progress.setValue(i);
            return !progress.wasCanceled();
        });
    } catch (const std::exception& e) {
        // On a database error the figures are dropped and the cursor is restored before the
        // message, so the user is not left with a busy cursor behind it.
        figures_ = {};
        QApplication::restoreOverrideCursor();
        dm->ShowDbError(e);
        emit Changed();
        return;
    }
    progress.reset();
    QApplication::restoreOverrideCursor();
    // A refusal is shown once, but the figures it returned are kept and Changed is still emitted.
    if (!figures_.refusal.isEmpty()) AppMessageBox(figures_.refusal, MB_ERROR);
    emit Changed();
}

void TCalcPochvyFigures::Realign() {
    const std::vector<agro::SoilRowId> ids = ListedIds();
    // Re-ordering applies only when the list still has as many rows as the figures; the result
    // vectors must have one entry per row.
    if (ids.size() != figures_.rows.size()) return;
    std::map<agro::SoilRowId, std::size_t> was;
    for (std::size_t i = 0; i < figures_.rows.size(); ++i) was.emplace(IdOf(figures_.rows[i]), i);
    agro::SoilFigures sorted;
    sorted.ref = std::move(figures_.ref);
    sorted.refusal = figures_.refusal;
    sorted.results.dataText = figures_.results.dataText;
    sorted.results.errorText = figures_.results.errorText;
    sorted.results.cancelled = figures_.results.cancelled;
    // With old rows A, B, C at 0, 1, 2 and the list now C, A, B, the new order takes indices 2, 0,
    // 1. An id not found gets an empty row and empty values.
    for (const agro::SoilRowId& id : ids) {
        auto it = was.find(id);
        const std::size_t i = it == was.end() ? figures_.rows.size() : it->second;
        const bool known = i < figures_.rows.size();
        sorted.rows.push_back(known ? figures_.rows[i] : agro::SoilRow{});
        sorted.results.yields.push_back(known ? figures_.results.yields[i] : agro::CropValues{});
        sorted.results.income.push_back(known ? figures_.results.income[i] : agro::CropValues{});
        sorted.results.expense.push_back(known ? figures_.results.expense[i] : agro::CropValues{});
    }
    figures_ = std::move(sorted);
    emit Changed();
}

void TCalcPochvyFigures::Clear() {
    figures_ = {};
    loadedZor_ = 0;
    loadedAddress_.clear();
    // The list goes back to its empty read: opened again in another project, it must not list
    // that project's rows under a land user of this one.
    if (db::DataSet* ds = List(); ds && !emptyListSql_.isEmpty()) {
        ds->close();
        ds->setSql(emptyListSql_);
    }
    emit Changed();
}

bool TCalcPochvyFigures::Aligned() const {
    db::DataSet* ds = List();
    // The counts must match the records before the identities are checked; a results count
    // different from the row count also fails.
    if (!ds || !ds->isActive() || ds->recordCount() != figures_.rowCount() ||
        figures_.results.rowCount() != figures_.rowCount())
        return false;
    // Someone else may have listed other rows of the same number since: the ends must match.
    for (int recNo : {1, ds->recordCount()}) {
        if (recNo < 1) continue;
        db::DataSet::RecordPeek peek(*ds, recNo);
        if (peek.isValid() && !(ActiveId(*ds) == IdOf(figures_.rows[std::size_t(recNo - 1)]))) return false;
    }
    return true;
}

int TCalcPochvyFigures::CurrentIndex() const {
    db::DataSet* ds = List();
    if (!Aligned() || ds->isEmpty()) return -1;
    // The dataset's record number is 1-based; the figures are indexed from 0.
    return ds->recNo() - 1;
}

const agro::SoilRow* TCalcPochvyFigures::CurrentRow() const {
    const int i = CurrentIndex();
    if (!figures_.valid(i)) return nullptr;
    const agro::SoilRow& row = figures_.rows[std::size_t(i)];
    // The index may be valid while the record differs, so the identity is compared again before
    // the row is returned.
    return ActiveId(*List()) == IdOf(row) ? &row : nullptr;
}

}  // namespace velm
