#include "RangeHandlers.h"
#include "DataMode.h"
#include "platform/ValueRanges.h"
#include "platform/db/DataSetErrors.h"

namespace velm {

namespace {

// A field of a dataset and the stored column its value goes to.
struct RangedField {
    db::DataSet* Tdm::*dataSet;
    const char* field;
    const char* table;
    const char* column;
};

// A plot's area is not among them: its sign is refused by the edit format and a zero area by the
// post ("Введите площадь участка."), which keeps the plot in edit.
const RangedField kRangedFields[] = {
    {&Tdm::adsRegPochvy, "HeightG", "RegPochvy", "HeightG"},
    {&Tdm::adsRegPochvy, "PercentGl", "RegPochvy", "PercentGl"},
    {&Tdm::adtVegetableCosts, "CenaV", "VegetableCosts", "CenaV"},
    {&Tdm::adtVegetableCosts, "CenaS", "VegetableCosts", "CenaS"},
    {&Tdm::adsAnalogs, "Area", "Analogs", "Area"},
    {&Tdm::adsAnalogs, "Cost", "Analogs", "Cost"},
    {&Tdm::adsAnalogs, "SCCost", "Analogs", "SCCost"},
    // The value of a plot of these types is written into Parcels.Cost (its specific value into
    // Parcels.SCCost) wherever the list lets it be edited.
    {&Tdm::adsType2, "Cost2", "Parcels", "Cost"},
    {&Tdm::adsType4, "Cost2", "Parcels", "Cost"},
    {&Tdm::adsType6, "Cost2", "Parcels", "Cost"},
    {&Tdm::adsType6, "SCCost2", "Parcels", "SCCost"},
    {&Tdm::adsType7, "Cost2", "Parcels", "Cost"},
};

void refuseOutside(db::DataSet& ds, const RangedField& r) {
    db::Field* field = ds.findField(QLatin1String(r.field));
    if (!field) return;
    const ValueRange* range = ColumnRange(QLatin1String(r.table), QLatin1String(r.column));
    if (!range) return;
    field->onValidate = [range](db::Field& f) {
        if (f.isNull()) return;
        const double v = f.asFloat();
        const QString why = range->refusal(v);
        if (why.isEmpty()) return;
        QString label = f.displayLabel();
        label.replace(QLatin1String("-||"), QString()).replace(QLatin1String("||"), QLatin1String(" "));
        throw db::FieldError(QStringLiteral("\"%1\": значение поля \"%2\" %3").arg(ShownFigure(v), label, why), f.fieldName());
    };
}

}  // namespace

void ConnectRangeHandlers(Tdm& module) {
    // The fields of a table exist once it is open; the declared fields of a query before.
    for (const RangedField& r : kRangedFields) {
        db::DataSet& ds = *(module.*r.dataSet);
        refuseOutside(ds, r);
    }
    for (db::DataSet* ds : {module.adsRegPochvy, module.adtVegetableCosts, module.adsAnalogs, module.adsType2,
                            module.adsType4, module.adsType6, module.adsType7}) {
        ds->afterOpen.connect([&module](db::DataSet& opened) {
            for (const RangedField& r : kRangedFields)
                if (module.*r.dataSet == &opened) refuseOutside(opened, r);
        });
    }
}

}  // namespace velm
