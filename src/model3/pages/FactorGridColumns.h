#pragma once
// The factor columns of a page grid over Type3 or Analogs: after the fixed columns of the page's
// row, one column per visible factor field (FF<id> values; VID<id> qualitative values shown as
// their text and chosen from a pick list that also writes the value's code into FI<id>), their
// captions in red. The data module's value handlers read the pick lists through FactorGridView.
#include "core/DataModuleHooks.h"
#include "core/shell/pages/PageTable.h"
#include <QHash>

namespace velm::grid { class TTavDBGrid; }
namespace velm::db { class DataSet; }

namespace velm::model3 {

class FactorGridColumns : public FactorGridView {
public:
    // Re-creates the dataset's factor fields (closing it) and binds the grid again: the fixed
    // columns of `spec`, then one column per visible factor field.
    void Rebuild(grid::TTavDBGrid* grid, db::DataSet& ds, const GridSpec& spec);
    // Whether the dataset's factor fields differ from the factor columns of its table (a factor
    // was added, changed or deleted since the last rebuild).
    static bool FieldsDiffer(const db::DataSet& ds);
    // Whether the columns are to be built again: the fields differ, or the project was opened
    // since the columns were bound (its open drops the factor fields they showed, and the
    // project may be another one).
    bool Stale(const db::DataSet& ds) const;
    // For a page that lays out its factor columns itself: starts a new binding of `grid`, then
    // binds one VID<id> column to its factor's values (shown as text, the code written into
    // FI<id>, the value's ID into VID<id> through the data module's value handlers).
    void Attach(grid::TTavDBGrid* grid);
    void BindQualitativeColumn(int column, qint64 factorId);

    int columnCount() const override;
    bool pickList(int column, PickList& items) const override;
    int columnOfField(const QString& fieldName) const override;

private:
    grid::TTavDBGrid* grid_ = nullptr;
    quint64 builtForOpen_ = 0;  // the data module's open serial the columns were bound under
    QHash<int, PickList> valueIds_;  // per VID column: value text and its FQValues ID
};

}  // namespace velm::model3
