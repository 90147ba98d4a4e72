#include "ParcelHandlers.h"
#include "CadastralNumber.h"
#include "DataMode.h"
#include "ResultInvalidation.h"
#include "platform/db/DataSetErrors.h"
#include "platform/AppSettings.h"
#include <cstdio>

namespace velm {

namespace {

void markStale(int calcNo) {
    if (calcNo > 0 && calcNo < int(dm->RefreshPending.size())) dm->RefreshPending[size_t(calcNo)] = true;
}

// The gate of the triggers: true once for the armed write.
void calcTypeMoveFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* module = static_cast<Tdm*>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, module->TakeCalcTypeMove(sqlite3_value_int64(argv[0])) ? 1 : 0);
}

QString calcTypeStatements(bool withDelete) {
    QString body;
    for (int k = 1; k <= 7; ++k)
        if (withDelete) body += QStringLiteral("DELETE FROM Type%1 WHERE OLD.CalcNo = %1 AND ParcelID = OLD.ID;\n").arg(k);
    for (int k = 1; k <= 7; ++k)
        body += QStringLiteral("INSERT INTO Type%1 (ParcelID) SELECT NEW.ID WHERE NEW.CalcNo = %1;\n").arg(k);
    return body;
}

}  // namespace

void InstallCalcTypeMove(Tdm& module) {
    db::Connection& c = module.ADOConnection;
    // It changes the module's state: called only by statements of the program's own connection
    // (its temporary triggers count as such), never by a view or trigger stored in a project.
    if (sqlite3_create_function_v2(c.handle(), "velm_calc_type_move", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &module,
                                   calcTypeMoveFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw db::DbError(sqlite3_errmsg(c.handle()), sqlite3_extended_errcode(c.handle()));
}

void EnsureCalcTypeMoveTriggers(const Tdm& module) {
    const db::Connection& c = module.ADOConnection;
    const QVariant made = c.scalar(QStringLiteral("SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'trigger' AND "
                                                  "name IN ('velm_plot_calc_update', 'velm_plot_calc_insert')"));
    if (made.toInt() == 2) return;
    c.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.velm_plot_calc_update;\n"
                          "DROP TRIGGER IF EXISTS temp.velm_plot_calc_insert;\n"
                          "CREATE TEMP TRIGGER velm_plot_calc_update AFTER UPDATE OF CalcNo ON main.Parcels\n"
                          "WHEN OLD.CalcNo IS NOT NEW.CalcNo AND velm_calc_type_move(OLD.ID)\nBEGIN\n") +
           calcTypeStatements(true) +
           QStringLiteral("END;\n"
                          "CREATE TEMP TRIGGER velm_plot_calc_insert AFTER INSERT ON main.Parcels\n"
                          "WHEN velm_calc_type_move(-1)\nBEGIN\n") +
           calcTypeStatements(false) + QStringLiteral("END;"));
}

void adsParcelsBeforePost(db::DataSet& ds) {
    dm->DisarmCalcTypeMove();
    FieldErrorTarget* grid = dm->Pages.parcelsGrid;
    const auto parts = ParseCadastralNo(ds[QStringLiteral("CadastralNo2")].asString());
    // The number as typed is the one the page shows; the normalised one has no column.
    if (!parts) ShowFieldError(grid, QStringLiteral("Ошибка в кадастровом номере участка."), QStringLiteral("CadastralNo2"));
    const db::Field& calcNo = ds[QStringLiteral("CalcNo")];
    if (calcNo.isNull() || calcNo.asInteger() < 1 || calcNo.asInteger() > 7)
        ShowFieldError(grid, QStringLiteral("Введите вид расчета - число от 1 до 7."), QStringLiteral("CalcNo"));
    const db::Field& area = ds[QStringLiteral("Area")];
    if (area.isNull() || area.asFloat() < 0.0001)
        ShowFieldError(grid, QStringLiteral("Введите площадь участка."), QStringLiteral("Area"));
    if (ds[QStringLiteral("KLADR")].isNull())
        ShowFieldError(grid, QStringLiteral("Укажите КЛАДР."), QStringLiteral("KLADRAddress"));

    // A segment chosen for the plot shows its own columns on the row before it is stored; they
    // are the segment's, read through the join, and only the plot's SegmentID is written.
    for (int i = 0; i < ds.fieldCount(); ++i)
        if (db::Field* f = ds.fieldAt(i); f->isData() && f->originTable().compare(QLatin1String("Segments"), Qt::CaseInsensitive) == 0 &&
                                          f->value() != f->oldValue())
            f->setValue(f->oldValue());

    ds[QStringLiteral("CadastralNo")].setValue(FormatCadastralNo(*parts));
    dm->OldCalcNo = -1;
    dm->NewCalcNo = -1;
    const bool inserting = ds.state() == db::DataSetState::Insert;
    const QVariant before = calcNo.oldValue();
    const qint64 now = calcNo.asInteger();
    if (inserting || before.isNull() || before.toLongLong() != now) {
        if (!inserting && !before.isNull()) dm->OldCalcNo = before.toInt();
        dm->NewCalcNo = int(now);
    }
    // A type-3 plot given another type leaves the type-3 valuation: its value goes with the others
    // (erased while the plot is still of type 3), after the question; "Нет" keeps the plot as it was.
    if (dm->OldCalcNo == 3 && dm->NewCalcNo != 3 && !ConfirmDropType3Costs()) {
        ds.cancel();
        db::abortSilently();
    }
    if (dm->OldCalcNo != dm->NewCalcNo) {
        EnsureCalcTypeMoveTriggers(*dm);
        dm->ArmCalcTypeMove(inserting ? -1 : ds[QStringLiteral("ID")].asInteger());
    }
}

void adsParcelsAfterPost(db::DataSet&) {
    // The rows were moved with the write of the plot; both lists must be re-read.
    dm->DisarmCalcTypeMove();
    if (dm->OldCalcNo != dm->NewCalcNo) {
        markStale(dm->OldCalcNo);
        markStale(dm->NewCalcNo);
    }
}

namespace {

// A land user picked for a type-1 plot links the plot through its ID; the name beside it is the
// land user's own, looked up through the join, and is never written (that would rename the land
// user, or be refused as a column of another table).
void adsType1BeforePost(db::DataSet& ds) {
    db::Field* id = ds.findField(QStringLiteral("ZorID"));
    db::Field* name = ds.findField(QStringLiteral("ZorName"));
    if (!id || !name || id->value() == id->oldValue()) return;
    if (name->value() != name->oldValue()) name->setValue(name->oldValue());
}

}  // namespace

void KLADRAddressCalcFields(db::DataSet& ds) {
    const auto& addressOf = dm->Pages.addressOf;
    if (!addressOf) return;
    db::Field* kladr = ds.findField(QStringLiteral("KLADR"));
    db::Field* address = ds.findField(QStringLiteral("KLADRAddress"));
    if (!kladr || !address) return;
    const QString code = kladr->asString();
    if (!code.isEmpty()) address->setValue(addressOf(code));
}

void ConnectParcelHandlers(Tdm& module) {
    module.adsParcels->beforePost.connect(adsParcelsBeforePost);
    module.adsParcels->afterPost.connect(adsParcelsAfterPost);
    module.adsParcels->beforeCancel.connect([](db::DataSet&) { dm->DisarmCalcTypeMove(); });
    module.adsType1->beforePost.connect(adsType1BeforePost);
    for (db::DataSet* ds : {module.adsParcels, module.adqZors, module.adtCadastrToKLADR, module.adsType1, module.adsType3,
                            module.adsZorPochvy})
        ds->onCalcFields.connect(KLADRAddressCalcFields);
}

namespace {
// The configured base address of the public cadastral map, without a closing slash.
QString mapBase() {
    QString base = AppSettings::MachineValue(QStringLiteral("MapBaseUrl"));
    if (base.isEmpty()) base = QStringLiteral("https://pkk.rosreestr.ru/");
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}
}  // namespace

QString PublicMapAddress(const QString& cadastralText) {
    int n[4];
    if (std::sscanf(cadastralText.toUtf8().constData(), "%d:%d:%d:%d", &n[0], &n[1], &n[2], &n[3]) != 4) return QString();
    char fragment[256];
    std::snprintf(fragment, sizeof fragment, "/#/search/@470200?text=%d%%3A%d%%3A%d%%3A%d&type=1&opened=%d%%3A%d%%3A%d%%3A%d",
                  n[0], n[1], n[2], n[3], n[0], n[1], n[2], n[3]);
    return mapBase() + QString::fromLatin1(fragment);
}

QString PlotMapAddress(const QString& cadastralText) {
    int n[4] = {0, 0, 0, 0};
    if (std::sscanf(cadastralText.toUtf8().constData(), "%d:%d:%d:%d", &n[0], &n[1], &n[2], &n[3]) < 1) return QString();
    char fragment[256];
    std::snprintf(fragment, sizeof fragment, "/#z=16&text=%d%%3A%d%%3A%d%%3A%d&type=1&app=search&opened=1", n[0], n[1], n[2], n[3]);
    return mapBase() + QString::fromLatin1(fragment);
}

}  // namespace velm
