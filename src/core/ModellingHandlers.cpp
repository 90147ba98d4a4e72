#include "ModellingHandlers.h"
#include "platform/FigureText.h"
#include "ChangeHistory.h"
#include "DataMode.h"
#include "DataModuleFunctions.h"
#include "ResultInvalidation.h"
#include "platform/db/DataSetHelpers.h"
#include "platform/db/DisplayFormat.h"
#include "platform/TypedNumber.h"
#include "platform/ValueRanges.h"
#include <QLocale>
#include <cmath>

namespace velm {

namespace {

bool numbersDiffer(const db::Field& f) {
    const QVariant a = f.oldValue(), b = f.value();
    if (a.isNull() || b.isNull()) return a.isNull() != b.isNull();
    return a.toDouble() != b.toDouble();
}

[[noreturn]] void cancelAndAbort(db::DataSet& ds) {
    ds.cancel();
    db::abortSilently();
}

FactorGridView* gridOf(const db::Field& field) {
    if (!dm || !field.dataSet()) return nullptr;
    return field.dataSet() == dm->adsType3 ? dm->Pages.type3Grid : dm->Pages.analogsGrid;
}

void redrawRangeChart() {
    if (dm->Pages.showRangeChart) dm->Pages.showRangeChart();
}

}  // namespace

QString FactorDataSourceText(const QVariant& value) {
    return value.toString() == QLatin1String("User") ? QStringLiteral("Нет") : QStringLiteral("База данных");
}

QString FactorStandartText(const QVariant& value) {
    if (value.isNull()) return QString();
    switch (value.toLongLong()) {
    case 0: return QStringLiteral("Нет");
    case 1: return QStringLiteral("Да");
    default: return QString();
    }
}

QString FactorModelingText(const QVariant& value) {
    return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
}

bool ExcludeFromText(const QString& text) {
    const QString t = text.toLower();
    return t == QStringLiteral("да") || t == QStringLiteral("д");
}

void adsType3GetText(db::Field& field, QString& text, bool) {
    const FactorGridView* grid = gridOf(field);
    if (!grid) {
        text.clear();
        return;
    }
    text = field.isNull() ? QString() : field.asString();
    FactorGridView::PickList items;
    // The column is found by the field's name: the field's Tag marks it for the Excel load.
    const int column = grid->columnOfField(field.fieldName());
    if (column > 0 && column < grid->columnCount() && grid->pickList(column, items) && !field.isNull()) {
        const qint64 code = field.asInteger();
        for (const auto& [t, c] : items)
            if (c == code) {
                text = t;
                return;
            }
    }
}

void adsType3SetText(db::Field& field, const QString& text) {
    const FactorGridView* grid = gridOf(field);
    if (!grid) return;
    FactorGridView::PickList items;
    const int column = grid->columnOfField(field.fieldName());
    if (column >= 0 && grid->pickList(column, items)) {
        for (const auto& [t, c] : items)
            if (t == text) {
                field.setValue(c);
                return;
            }
        return;  // a text that is not one of the factor's values changes nothing
    }
    const QString typed = NormalizedTypedNumber(text);
    const std::optional<double> v = ReadFigure(typed);
    if (!v && MoreDigitsThanKept(typed))
        throw db::FieldError(QStringLiteral("Поле '%1': %2").arg(field.displayName(), MoreDigitsThanKeptReason(text.trimmed())),
                             field.fieldName());
    if (!v) throw db::FieldError(QStringLiteral("'%1' не является допустимым числом").arg(text), field.fieldName());
    field.setValue(*v);
}

void AttachFactorValueHandlers(db::Field& field) {
    field.onGetText = adsType3GetText;
    field.onSetText = adsType3SetText;
}

QString GroupFactorBoundText(qint64 factorId, const QVariant& value) {
    if (value.isNull()) return QString();
    const QVariant numeric =
        dm->ADOConnection.scalar(QStringLiteral("SELECT Numeric FROM Factors WHERE ID = ?1"), {factorId});
    if (numeric.toBool()) return QString::number(RoundFigure(value.toDouble(), 2), 'g', 15);
    return QualitativeValueText(factorId, qint64(value.toDouble()));
}

void adsNewFactorsAfterScroll(db::DataSet& factors) {
    db::DataSet& ranges = *dm->adsNewRanges;
    ranges.close();
    ranges.setParam(QStringLiteral("gID"), factors.isEmpty() ? QVariant(0) : factors.param(QStringLiteral("gID")));
    const db::Field* factor = factors.findField(QStringLiteral("FactorID"));
    ranges.setParam(QStringLiteral("fID"), factor && !factors.isEmpty() && !factor->isNull() ? factor->value() : QVariant(0));
    db::OpenChecked(ranges);
    redrawRangeChart();
}

void adsNewRangesBeforePost(db::DataSet& ds) {
    const db::DataSet& ranges = *dm->adsNewRanges;
    if (!ranges.isActive() || !ranges.isEditing()) return;
    if ((numbersDiffer(ranges[QStringLiteral("MinValue")]) || numbersDiffer(ranges[QStringLiteral("MaxValue")])) &&
        !ConfirmDropType3Costs())
        cancelAndAbort(ds);
}

void adsNewRangesAfterPost(db::DataSet&) {
    redrawRangeChart();
    LogAterPost();
}

void adtParcels3StBeforePost(db::DataSet& ds) {
    const db::Field& cost = ds[QStringLiteral("MarketCost")];
    const db::Field& area = ds[QStringLiteral("Area")];
    if (!numbersDiffer(cost) && !numbersDiffer(area)) return;
    if (!ConfirmDropType3Costs()) cancelAndAbort(ds);
    // The subgroup's leaf node shows whether its value is defined.
    if (!dm->Pages.setLeafGroupImages) return;
    const int image = (cost.asFloat() == 0 || area.asFloat() == 0) ? 36 : 34;
    if (dm->Pages.setLeafGroupImages(ds[QStringLiteral("GroupID")].asInteger(), image) && dm->Pages.updateGroupStateIcons)
        dm->Pages.updateGroupStateIcons();
}

namespace {

// A factor value of a plot (its number FF<id>, its label's code FI<id> or its label VID<id>):
// the models read them and the subgroups are bounded by them.
bool isFactorValueField(const QString& name) {
    for (const QLatin1String prefix : {QLatin1String("FF"), QLatin1String("FI"), QLatin1String("VID")}) {
        if (!name.startsWith(prefix) || name.size() == prefix.size()) continue;
        bool digits = true;
        for (qsizetype i = prefix.size(); i < name.size() && digits; ++i) digits = name.at(i).isDigit();
        if (digits) return true;
    }
    return false;
}

// Whether the record's post changes a field `read` names (an insert: sets one).
bool changesAnyOf(const db::DataSet& ds, bool (*read)(const QString&)) {
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const db::Field* f = ds.fieldAt(i);
        if (f && f->isData() && read(f->fieldName()) && numbersDiffer(*f)) return true;
    }
    return false;
}

// What the models read of an analog: its factor values, its price and whether it is excluded.
bool isModelInputOfAnalog(const QString& name) {
    return isFactorValueField(name) || name == QLatin1String("SCCost") || name == QLatin1String("Exclude");
}

void adsType3BeforePost(db::DataSet& ds) {
    if (!changesAnyOf(ds, isFactorValueField)) return;
    // The type-3 values were computed from the factors as they were: they go as they go after
    // any other change of a model's input.
    const bool stored = ResultsStored(StaleResults::Type3Costs);
    if (!ConfirmDropType3Costs()) cancelAndAbort(ds);
    if (stored) dm->RefreshPending[0] = true;  // the all-plots list shows the values too
}

// The analogs are what the subgroups' models are fitted to: a change of what the models read of
// them, a new analog or one deleted asks as a change of a plot's factor does.
bool isPricedInputOfAnalog(const QString& name) { return isFactorValueField(name) || name == QLatin1String("SCCost"); }

void adsAnalogsBeforePost(db::DataSet& ds) {
    // A new analog counts once it has a price or a factor (its exclusion flag alone is a default).
    const bool inserting = ds.state() == db::DataSetState::Insert;
    if (!changesAnyOf(ds, inserting ? isPricedInputOfAnalog : isModelInputOfAnalog)) return;
    if (!ConfirmDropType3Costs()) cancelAndAbort(ds);
}

void adsAnalogsBeforeDelete(db::DataSet&) {
    if (!ConfirmDropType3Costs()) db::abortSilently();
}

}  // namespace

void adtFQValuesBeforePost(db::DataSet& ds) {
    if (!dm->Pages.editedFactorId) return;
    if (const auto id = dm->Pages.editedFactorId()) ds[QStringLiteral("FactorID")].setValue(*id);
}

void ConnectModellingHandlers(Tdm& module) {
    auto text = [](QString (*fn)(const QVariant&)) {
        return [fn](db::Field& f, QString& t, bool) { t = fn(f.value()); };
    };
    // The factor list's fields exist once it is open.
    module.adtFactors->afterOpen.connect([text](db::DataSet& ds) {
        if (db::Field* f = ds.findField(QStringLiteral("DataSource"))) f->onGetText = text(FactorDataSourceText);
        if (db::Field* f = ds.findField(QStringLiteral("Standart"))) f->onGetText = text(FactorStandartText);
        if (db::Field* f = ds.findField(QStringLiteral("Modeling"))) f->onGetText = text(FactorModelingText);
    });
    module.adsAnalogs->field(QStringLiteral("Exclude")).onSetText = [](db::Field& f, const QString& t) {
        f.setValue(ExcludeFromText(t));
    };

    db::DataSet& groupFactors = *module.adsGroupFactors;
    groupFactors.onCalcFields.connect([](db::DataSet& ds) {
        const db::Field& factor = ds[QStringLiteral("FactorID")];
        ds[QStringLiteral("FNo")].setValue(QStringLiteral("F") + factor.asString());
    });
    for (const char* bound : {"MinValue", "MaxValue"})
        groupFactors.field(QLatin1String(bound)).onGetText = [](db::Field& f, QString& t, bool) {
            if (f.dataSet()->isEmpty() && f.isNull()) return;
            t = GroupFactorBoundText((*f.dataSet())[QStringLiteral("FactorID")].asInteger(), f.value());
        };
    for (const char* coefficient : {"KoefKorel", "KoefZnach"}) {
        const bool korel = QLatin1String(coefficient) == QLatin1String("KoefKorel");
        groupFactors.field(QLatin1String(coefficient)).onGetText = [korel](db::Field& f, QString& t, bool) {
            const auto* factors = dm->Pages.factorArray ? dm->Pages.factorArray() : nullptr;
            const int n = f.dataSet()->recNo();
            if (!factors || factors->empty() || n < 1 || n > int(factors->size())) return;
            const FactorCoefficients& c = (*factors)[size_t(n - 1)];
            t = db::formatNumber(korel ? c.Korel : c.Znach, f.displayFormat(), QLocale().decimalPoint().at(0),
                                 QLocale().groupSeparator().at(0));
        };
    }

    module.adsNewFactors->afterScroll.connect(adsNewFactorsAfterScroll);
    module.adsNewFactors->beforePost.connect(adsNewRangesBeforePost);
    module.adsNewRanges->beforePost.connect(adsNewRangesBeforePost);
    module.adsNewRanges->afterPost.connect(adsNewRangesAfterPost);
    module.adtParcels3St->beforePost.connect(adtParcels3StBeforePost);
    module.adsType3->beforePost.connect(adsType3BeforePost);
    module.adsAnalogs->beforePost.connect(adsAnalogsBeforePost);
    module.adsAnalogs->beforeDelete.connect(adsAnalogsBeforeDelete);
    module.adtFQValues->beforePost.connect(adtFQValuesBeforePost);
}

}  // namespace velm
