/*
 * Sets the display formats of the money fields of each non-null dataset from the two cost formats,
 * choosing first by field type and then by name.
 */
#include "MoneyFormats.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace velm {

void ApplyMoneyFormats(const std::vector<db::DataSet*>& datasets, const CostFormats& formats) {
    for (db::DataSet* ds : datasets) {
        if (!ds) continue;
        for (int i = 0; i < ds->fieldCount(); ++i) {
            db::Field* f = ds->fieldAt(i);
            if (f->dataType() != db::FieldType::Float && f->dataType() != db::FieldType::Currency) continue;
            const QString& name = f->fieldName();
            // Tested first: "TotalSCCost" also contains "Cost" and would otherwise get the value
            // format.
            if (name.contains(QLatin1String("SCCost")))
                f->setDisplayFormat(formats.SCCost);
            else if (name.contains(QLatin1String("Cost")) || name.contains(QLatin1String("Servitut")))
                f->setDisplayFormat(formats.Cost);
        }
    }
}

}  // namespace velm
