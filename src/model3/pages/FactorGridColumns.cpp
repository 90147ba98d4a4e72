/*
 * Keeps the factor columns of a page grid in step with the factor columns of its table. Rebuild
 * re-creates the dataset's factor fields, binds the spec's fixed columns and then one editable
 * column per visible factor field. VID columns get a pick list from BindQualitativeColumn, which
 * also records each value's FQValues ID in valueIds_. Stale compares the open serial stored by
 * Attach and the factor names against the table, and the FactorGridView overrides answer from the
 * grid and from valueIds_.
 */
#include "FactorGridColumns.h"
#include "FactorFields.h"
#include "core/DataMode.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/pages/PageGrid.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "model3/engine/FactorColumns.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include <QSet>

namespace velm::model3 {

namespace {

// Names are upper-cased so that a field and a column that differ only in case compare equal.
QSet<QString> factorNames(const QStringList& names) {
    QSet<QString> out;
    for (const QString& n : names)
        if (FactorIdOfColumn(n) != 0) out.insert(n.toUpper());
    return out;
}

// Without a data module every dataset is taken to be over Type3.
QString tableOf(const db::DataSet& ds) {
    return dm && &ds == dm->adsAnalogs ? QStringLiteral("Analogs") : QStringLiteral("Type3");
}

}  // namespace

bool FactorGridColumns::Stale(const db::DataSet& ds) const {
    if (!dm || !dm->Connected()) return false;
    // Either a project open since Attach or a different set of factor names makes the columns
    // stale.
    return builtForOpen_ != dm->OpenSerial() || FieldsDiffer(ds);
}

bool FactorGridColumns::FieldsDiffer(const db::DataSet& ds) {
    if (!dm || !dm->Connected()) return false;
    QStringList fields;
    for (int i = 0; i < ds.fieldCount(); ++i) fields << ds.fieldAt(i)->fieldName();
    // The names are compared as sets, so order and non-factor fields do not count: fields {FF3}
    // against columns {FF3, VID4} differ.
    return factorNames(fields) != factorNames(dm->ADOConnection.columnNames(tableOf(ds)));
}

void FactorGridColumns::Rebuild(grid::TTavDBGrid* g, db::DataSet& ds, const GridSpec& spec) {
    // Attach runs first, so the serial and the pick lists are reset even when the early return
    // below binds nothing.
    Attach(g);
    if (!g || !g->DataSet() || !dm || !dm->Connected()) return;
    DropFactorFields(ds);
    CreateFactorFields(ds);
    QStringList factors;
    // Hidden fields such as FI<id> are left out, so a code gets no grid column of its own.
    for (int i = 0; i < ds.fieldCount(); ++i)
        if (FactorIdOfColumn(ds.fieldAt(i)->fieldName()) != 0 && ds.fieldAt(i)->isVisible()) factors << ds.fieldAt(i)->fieldName();

    // A new column count rebuilds every column: the fixed ones are bound again as the row says.
    const int fixed = int(spec.columns.size());
    // Example: 5 fixed columns and 3 visible factor fields give 8 columns, factor k at column 5 +
    // k.
    g->SetColCount(fixed + int(factors.size()));
    g->Header.CaptionRow = spec.captionRow;
    if (spec.captionHeight > 0) g->SetRowHeight(spec.captionRow, spec.captionHeight);
    grid::GridDataSet& view = *g->DataSet();
    for (int c = 0; c < fixed; ++c) BindPageColumn(g, view, c, spec.columns[size_t(c)]);

    for (int k = 0; k < factors.size(); ++k) {
        const int c = fixed + k;
        const QString name = factors[k];
        BindPageColumn(g, view, c, PageColumn{.access = Editable});
        grid::TTavDataColumn* column = g->Column(c);
        column->Field.SetField(view.findField(name));
        column->Field.SetReadOnly(false);
        g->SetColWidth(c, g->ZeroWidth() * column->Field.DisplayWidth);
        if (grid::TTavHeaderColumn* cell = g->GetHeaderCell(c, spec.captionRow)) cell->TextColor = QColor(255, 0, 0);
        // The pick list writes its codes into FI<id>, the field that KeyFieldName names.
        if (name.startsWith(QLatin1String("VID"), Qt::CaseInsensitive)) BindQualitativeColumn(c, FactorIdOfColumn(name));
    }
    if (spec.numberRow >= 0) NumberVisibleColumns(g, spec.numberRow);
}

void FactorGridColumns::Attach(grid::TTavDBGrid* g) {
    grid_ = g;
    // Pick lists of the previous binding are dropped, since they could answer for columns that now
    // hold other fields.
    valueIds_.clear();
    builtForOpen_ = dm ? dm->OpenSerial() : 0;
}

void FactorGridColumns::BindQualitativeColumn(int c, qint64 factor) {
    if (!grid_ || !dm || !dm->Connected()) return;
    grid::TTavDataColumn* column = grid_->Column(c);
    column->PickList = std::make_unique<grid::TPickList>();
    column->KeyFieldName = QStringLiteral("FI") + QString::number(factor);
    db::Statement st = dm->ADOConnection.prepare(
        QStringLiteral("SELECT FValue, FCode, ID FROM FQValues WHERE FactorID = ?1 ORDER BY FValue, FCode"));
    st.bind(1, factor);
    PickList& ids = valueIds_[c];
    // Rows come sorted by value text and then code; each gives the pick list its text and code,
    // and valueIds_ its text and ID.
    while (st.step()) {
        column->PickList->add(st.text(0), int(st.int64(1)));
        ids.append({st.text(0), st.int64(2)});
    }
}

int FactorGridColumns::columnCount() const { return grid_ ? grid_->GetColCount() : 0; }

bool FactorGridColumns::pickList(int column, PickList& items) const {
    const auto it = valueIds_.find(column);
    if (it == valueIds_.end()) return false;
    // Copies the stored list into `items`; for a column without one, false is returned and `items`
    // is left as it was.
    items = *it;
    return true;
}

int FactorGridColumns::columnOfField(const QString& fieldName) const {
    for (int c = 0; grid_ && c < grid_->GetColCount(); ++c)
        if (grid_->Column(c)->Field.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

}  // namespace velm::model3
