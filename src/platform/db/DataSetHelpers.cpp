#include "DataSetHelpers.h"
#include "Command.h"
#include "DataSet.h"
#include <stdexcept>

namespace velm::db {

namespace {

// A database failure passes on as the DbError it is, so that whoever tells the user says it by its
// kind, in Russian (DbErrorText.h), and never in the engine's English.
template <class F>
void checked(F&& f) {
    f();
}

}  // namespace

void OpenChecked(DataSet& ds) { checked([&] { ds.open(); }); }

void PostChecked(DataSet& ds) {
    bool posted = true;
    checked([&] { posted = ds.post(); });
    if (!posted) abortSilently();
}

void DeleteChecked(DataSet& ds) {
    bool deleted = true;
    checked([&] { deleted = ds.deleteRecord(); });
    if (!deleted) abortSilently();
}

int ExecCommandChecked(Command& command) {
    int n = 0;
    checked([&] { n = command.execute(); });
    return n;
}

void ReopenKeepRecNo(DataSet* ds, const QString& newSql) {
    if (!ds || !ds->isActive()) return;
    const int recNo = ds->recNo();
    ds->close();
    if (!newSql.isEmpty() && ds->kind() == DataSet::Kind::Query) ds->setSql(newSql);
    OpenChecked(*ds);
    const int count = ds->recordCount();
    if (recNo == 0 || count == 0) return;
    ds->setRecNo(std::min(recNo, count));
}

}  // namespace velm::db
