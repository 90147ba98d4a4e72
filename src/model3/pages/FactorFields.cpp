/*
 * Builds and removes the run-time dataset fields over the factor columns of Type3 or Analogs.
 * CreateFactorFields reads the table's column names, keeps each one that FactorIdOfColumn maps to
 * a nonzero id, and shapes the new field by the column's first two letters, labelling it from the
 * factor's row. DropFactorFields removes every such field. Both close the dataset before they
 * touch its fields.
 */
#include "FactorFields.h"
#include "core/DataMode.h"
#include "core/Functions.h"
#include "core/ModellingHandlers.h"
#include "model3/engine/FactorColumns.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace velm::model3 {

void CreateFactorFields(db::DataSet& ds) {
    ds.close();
    const db::Connection& c = dm->ADOConnection;
    // Only dm->adsAnalogs reads the columns of Analogs; any other dataset is taken to sit over
    // Type3.
    const QString table = &ds == dm->adsAnalogs ? QStringLiteral("Analogs") : QStringLiteral("Type3");
    for (const QString& column : c.columnNames(table)) {
        const qint64 id = FactorIdOfColumn(column);
        // A column that is no factor column, or that already has a field, is skipped, so a
        // repeated call adds nothing twice.
        if (id == 0 || ds.findField(column)) continue;
        db::Statement st = c.prepare(QStringLiteral("SELECT Name, EdIzm FROM Factors WHERE ID = ?1 AND Standart >= 1"));
        st.bind(1, id);
        // A factor that is not in use (Standart below 1) or is missing finds no row: its field is
        // still made, with no label set.
        const bool found = st.step();
        const QString name = found ? st.text(0) : QString(), unit = found ? st.text(1) : QString();
        // FF makes a float field and FI an integer field; any other factor prefix makes an integer
        // field with value handlers attached.
        const QString kind = column.left(2).toUpper();
        db::Field* f = ds.addField(column, kind == QLatin1String("FF") ? db::FieldType::Float : db::FieldType::Integer);
        f->setAlignment(db::FieldAlignment::Center);
        if (kind == QLatin1String("FF")) {
            f->setDisplayFormat(QStringLiteral("0.##"));
            f->setDisplayWidth(20);
            if (found) f->setDisplayLabel(WrapCaption(name, 20) + QStringLiteral("||(") + unit + QStringLiteral(")"));
            f->setTag(1);
        } else if (kind == QLatin1String("FI")) {
            f->setDisplayLabel(column);
            f->setVisible(false);
            f->setTag(0);
        } else {
            f->setDisplayWidth(20);
            if (found) f->setDisplayLabel(WrapCaption(name, 10));
            // Offered to the workbook load as text: the sheet names the factor's values, whatever
            // the whole number the column keeps.
            f->setTag(2);
            AttachFactorValueHandlers(*f);
        }
    }
}

void DropFactorFields(db::DataSet& ds) {
    ds.close();
    // Walks backwards so that removing a field does not shift the indices still to be visited.
    for (int i = ds.fieldCount() - 1; i >= 0; --i)
        if (FactorIdOfColumn(ds.fieldAt(i)->fieldName()) != 0) ds.removeField(ds.fieldAt(i));
}

}  // namespace velm::model3
