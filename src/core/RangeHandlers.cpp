#include "RangeHandlers.h"
#include "DataMode.h"
#include "platform/ValueRanges.h"
#include "platform/EditFormatRange.h"
#include "platform/db/DataSetErrors.h"
#include <utility>
#include <vector>

namespace velm {

namespace {

// A field of a dataset and the stored column its value goes to.
struct RangedField {
    db::DataSet* Tdm::*dataSet;
    const char* field;
    const char* table;
    const char* column;
};

// Every figure of the plots and their lists a user can type: the value columns of a list are the
// plot's own columns of Parcels under their list names.
std::vector<RangedField> rangedFields() {
    std::vector<RangedField> all = {
        {&Tdm::adsRegPochvy, "HeightG", "RegPochvy", "HeightG"},
        {&Tdm::adsRegPochvy, "PercentGl", "RegPochvy", "PercentGl"},
        {&Tdm::adsRegPochvy, "PercentG", "RegPochvy", "PercentG"},
        {&Tdm::adsRegPochvy, "ZI", "RegPochvy", "ZI"},
        {&Tdm::adsRegPochvy, "ZO", "RegPochvy", "ZO"},
        {&Tdm::adsZorPochvy, "Area", "ZorPochvy", "Area"},
        {&Tdm::adtVegetableCosts, "CenaV", "VegetableCosts", "CenaV"},
        {&Tdm::adtVegetableCosts, "CenaS", "VegetableCosts", "CenaS"},
        {&Tdm::adsAnalogs, "Area", "Analogs", "Area"},
        {&Tdm::adsAnalogs, "Cost", "Analogs", "Cost"},
        {&Tdm::adsAnalogs, "SCCost", "Analogs", "SCCost"},
        {&Tdm::adsParcels, "InnerArea", "Parcels", "InnerArea"},
        {&Tdm::adsType7, "Index", "Type7", "Index"},
        {&Tdm::adsType7, "IndexPercent", "Type7", "IndexPercent"},
        {&Tdm::adsType5, "BorderPerimetrs", "Type5", "BorderPerimetrs"},
        {&Tdm::adsType5, "BorderSCCosts", "Type5", "BorderSCCosts"},
    };
    for (db::DataSet* Tdm::*list : {&Tdm::adsParcels, &Tdm::adsType1, &Tdm::adsType2, &Tdm::adsType3, &Tdm::adsType4,
                                    &Tdm::adsType5, &Tdm::adsType6, &Tdm::adsType7}) {
        for (const auto& [field, column] : {std::pair{"Area", "Area"}, std::pair{"CurCost", "CurCost"},
                                            std::pair{"AvSCCost", "AvSCCost"}, std::pair{"Cost2", "Cost"},
                                            std::pair{"SCCost2", "SCCost"}, std::pair{"Servitut", "Servitut"},
                                            std::pair{"ServitutPercent", "ServitutPercent"}})
            all.push_back({list, field, "Parcels", column});
    }
    return all;
}

const std::vector<RangedField>& rangedFieldTable() {
    static const std::vector<RangedField> all = rangedFields();
    return all;
}

// The field's caption as one line.
QString shownLabel(const db::Field& f) {
    QString label = f.displayLabel();
    return label.replace(QLatin1String("-||"), QString()).replace(QLatin1String("||"), QLatin1String(" "));
}

void refuseOutside(db::DataSet& ds, const RangedField& r) {
    db::Field* field = ds.findField(QLatin1String(r.field));
    if (!field) return;
    const ValueRange* range = ColumnRange(QLatin1String(r.table), QLatin1String(r.column));
    if (!range && !ListColumnRange(QLatin1String(r.table), QLatin1String(r.column))) return;
    if (const ValueRange* list = ListColumnRange(QLatin1String(r.table), QLatin1String(r.column))) {
        field->onValidate = [list](db::Field& f) {
            if (f.isNull()) return;
            const QString why = ListRefusal(*list, f.asString());
            if (why.isEmpty()) return;
            throw db::FieldError(QStringLiteral("Поле \"%1\": %2").arg(shownLabel(f), why), f.fieldName());
        };
        return;
    }
    // Typing takes every integer digit and the decimals the range holds, as the loads do: an edit
    // format that allows fewer digits (a value's ten) would refuse a figure that a workbook stores,
    // one without a format would take decimals no load takes.
    field->setEditFormat(EditFormatWithin(field->editFormat(), *range));
    field->setRange(range);
    field->onValidate = [range](db::Field& f) {
        if (f.isNull()) return;
        const double v = f.asFloat();
        const QString why = range->givenRefusal(v);
        if (why.isEmpty()) return;
        throw db::FieldError(FieldFigureRefusal(ShownFigure(v), shownLabel(f), why), f.fieldName());
    };
}

}  // namespace

void ConnectRangeHandlers(Tdm& module) {
    // The fields of a table exist once it is open; the declared fields of a query before.
    for (const RangedField& r : rangedFieldTable()) {
        db::DataSet& ds = *(module.*r.dataSet);
        refuseOutside(ds, r);
    }
    for (db::DataSet* ds : {module.adsRegPochvy, module.adsZorPochvy, module.adtVegetableCosts, module.adsAnalogs,
                            module.adsParcels, module.adsType1, module.adsType2, module.adsType3, module.adsType4,
                            module.adsType5, module.adsType6, module.adsType7}) {
        ds->afterOpen.connect([&module](db::DataSet& opened) {
            for (const RangedField& r : rangedFieldTable())
                if (module.*r.dataSet == &opened) refuseOutside(opened, r);
        });
    }
}

const ValueRange* TypedFieldRange(const Tdm& module, const db::DataSet& ds, const QString& field) {
    for (const RangedField& r : rangedFieldTable())
        if (module.*r.dataSet == &ds && field == QLatin1String(r.field))
            return ColumnRange(QLatin1String(r.table), QLatin1String(r.column));
    return nullptr;
}

}  // namespace velm
