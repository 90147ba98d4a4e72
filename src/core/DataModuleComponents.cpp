/*
 * Gathers the dataset declarations of the four subjects (register, agro, modelling, history and
 * shell) into one list in the data module's creation order, given by VELM_DM_DATASETS. It throws
 * std::logic_error when a listed dataset has no declaration or a declaration matches no listed
 * dataset. The list is built once, on first use, and FindDataSetDecl looks entries up by name
 * through an index built from it.
 */
#include "DataModuleComponents.h"
#include "DataMode.h"
#include "DataModuleDecl.h"
#include <QHash>
#include <stdexcept>

namespace velm {

namespace {
// The subjects' declarations in the data module's creation order.
std::vector<DataSetDecl> build() {
    QHash<QString, DataSetDecl> byName;
    for (auto subject : {decl::RegisterDataSetDecls, decl::AgroDataSetDecls, decl::ModellingDataSetDecls,
                         decl::HistoryAndShellDataSetDecls})
        for (DataSetDecl& d : subject()) byName.insert(d.name, std::move(d));
    std::vector<DataSetDecl> all;
#define VELM_DM_DECL(n)                                                                                      \
    if (!byName.contains(QStringLiteral(#n))) throw std::logic_error("no declaration of the dataset " #n); \
    all.push_back(byName.take(QStringLiteral(#n)));
    VELM_DM_DATASETS(VELM_DM_DECL)
#undef VELM_DM_DECL
    if (!byName.isEmpty()) throw std::logic_error("a dataset is declared that the data module does not have");
    return all;
}
}  // namespace

const std::vector<DataSetDecl>& DataModuleDataSets() {
    // A function-local static, so the first call builds the list and checks it. Later calls return
    // the same vector, whose addresses FindDataSetDecl hands out.
    static const std::vector<DataSetDecl> all = build();
    return all;
}

const DataSetDecl* FindDataSetDecl(const QString& name) {
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const auto& all = DataModuleDataSets();
        for (int i = 0; i < int(all.size()); ++i) h.insert(all[i].name, i);
        return h;
    }();
    const auto it = index.find(name);
    // The index holds positions into the static list. It returns null for a name that no dataset
    // carries.
    return it == index.end() ? nullptr : &DataModuleDataSets()[*it];
}

}  // namespace velm
