#include "DataSetHelpers.h"
#include "Command.h"
#include "DataSet.h"
#include <stdexcept>

namespace velm::db {

namespace {

template <class F>
void checked(F&& f) {
    try {
        f();
    } catch (const DbError& e) {
        throw std::runtime_error(e.what());
    }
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
