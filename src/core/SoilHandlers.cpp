/*
 * Wires the events of the soil, agro-zone and cost datasets. Before a post, a change of an input
 * asks to erase the type-1 results, and required fields are checked. For the joined soil queries
 * the row is written by a hand-built UPDATE through ADOCommand in a transaction, after which the
 * post is aborted silently and the page is asked to reload. A placeholder row inserted by a page
 * sets DeleteOnCancel, which SoilBeforeCancel uses to delete that row when the user cancels.
 * Display texts for crop numbers and suitability codes are attached as onGetText handlers.
 */
#include "SoilHandlers.h"
#include "platform/FigureText.h"
#include "DataMode.h"
#include "ResultInvalidation.h"
#include "platform/AppEvents.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSetHelpers.h"
#include <QCoreApplication>
#include <cmath>

namespace velm {

namespace {

// Crop names indexed by crop number minus one, for numbers 1 to 14.
const char* const kCrops[14] = {"Пшеница озимая", "Ячмень", "Пшеница яровая", "Рожь", "Картофель",
                                "Многолетние травы", "Однолетние травы", "Кукуруза на силос", "Кукуруза на зерно",
                                "Лен-долгунец", "Сахарная свекла", "Подсолнечник", "Соя", "Чистый пар"};
const QString kUnknown = QStringLiteral("?????");

// The value of the field differs from its value before the edit.
bool fieldChanged(const db::Field& f) {
    const QVariant a = f.oldValue(), b = f.value();
    // A null differs from any non-null value, and two nulls are equal.
    if (a.isNull() || b.isNull()) return a.isNull() != b.isNull();
    // Numbers and booleans compare by value, so 1 and 1.0 count as unchanged; other types compare
    // by their text.
    if (f.isNumeric() || f.dataType() == db::FieldType::Boolean) return a.toDouble() != b.toDouble();
    return a.toString() != b.toString();
}

bool changed(const db::DataSet& ds, const QStringList& names) {
    for (const QString& n : names)
        if (fieldChanged(ds[n])) return true;
    return false;
}

// numbered("VP", 1, 3) gives VP1, VP2, VP3; numbered("Prizn", 1, 2, "Name") gives Prizn1Name,
// Prizn2Name.
QStringList numbered(const char* prefix, int from, int to, const char* suffix = "") {
    QStringList l;
    for (int i = from; i <= to; ++i) l << QString::fromLatin1(prefix) + QString::number(i) + QString::fromLatin1(suffix);
    return l;
}

// The user declined to erase the agricultural results: the edit or insert is dropped.
[[noreturn]] void cancelAndAbort(db::DataSet& ds) {
    // Cancelling first drops the declined values from the row; the abort then stops the post or
    // the insert.
    ds.cancel();
    db::abortSilently();
}

// A placeholder row just added by a page: stored at once once the user agreed.
void confirmNewRow(db::DataSet& ds) {
    if (!ConfirmDropType1Costs()) cancelAndAbort(ds);
    // This is set only after the user agreed, so a later cancel of this row makes SoilBeforeCancel
    // delete the stored placeholder.
    dm->DeleteOnCancel = true;
}

// The referenced row must exist: a message naming the table lets the caller put the grid on the
// column that looks it up.
void requireRelated(const QString& table, const QString& keyColumn, const QVariant& value) {
    // A null key refers to nothing and passes.
    if (value.isNull()) return;
    const QVariant found = dm->ADOConnection.scalar(
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1").arg(db::quoteIdentifier(table), db::quoteIdentifier(keyColumn)), {value});
    if (!found.isValid())
        throw db::DbError(QStringLiteral("Невозможно изменить запись: в таблице '%1' нет связанной записи.").arg(table).toStdString());
}

QVariant valueOrNull(const db::Field& f) { return f.isNull() ? QVariant() : f.value(); }

// Runs the statement in ADOCommand; on failure shows the message and, when it names a lookup
// table, puts the grid on that table's column. The row stays in edit after any failure.
void execOrRefuse(FieldErrorTarget* grid, const std::vector<std::pair<QString, QString>>& columnOfTable,
                  const std::function<void()>& checks) {
    try {
        db::Transaction tr(dm->ADOConnection);
        // The checks run in the same transaction as the UPDATE, so the lookup and duplicate tests
        // see the data the write changes.
        checks();
        db::ExecCommandChecked(dm->ADOCommand);
        tr.commit();
    } catch (const std::exception& e) {
        // ShowDbError returns the table the failure names; it is matched against columnOfTable,
        // and ShowFieldError gets an empty message only to put the grid on that lookup column.
        const QString table = dm->ShowDbError(e);
        for (const auto& [t, column] : columnOfTable)
            if (t == table) ShowFieldError(grid, QString(), column);
        // Nothing was written: the row stays in edit and a placeholder keeps its delete-on-cancel.
        db::abortSilently();
    }
}

void requestReload(QObject* page) {
    // The event is posted, not sent, so the page reloads after the current handler has returned.
    if (page) QCoreApplication::postEvent(page, new ReloadPageEvent());
}

}  // namespace

QString CropNumberText(const QVariant& value) {
    if (value.isNull()) return QString();
    const qint64 n = value.toLongLong();
    // 0 means no crop and shows nothing; numbers outside 1 to 14 show the unknown mark.
    if (n == 0) return QString();
    if (n >= 1 && n <= 14) return QString::fromUtf8(kCrops[n - 1]);
    return kUnknown;
}

QString CalcPrigodnText(const QVariant& value) {
    // A null reads as 0 and, like any code other than 1 to 3, shows the unknown mark.
    switch (value.isNull() ? 0 : value.toLongLong()) {
    case 1: return QStringLiteral("Пашня");
    case 2: return QStringLiteral("Сенокос");
    case 3: return QStringLiteral("Пастбище");
    default: return kUnknown;
    }
}

void adsZorPochvyBeforePost(db::DataSet& ds) {
    // A new row is only confirmed here, and the dataset's own post then stores it.
    if (ds.state() == db::DataSetState::Insert) return confirmNewRow(ds);
    const bool rowChanged = changed(ds, {QStringLiteral("ZorID"), QStringLiteral("RegPochvaID"), QStringLiteral("AgroZoneNo"),
                                         QStringLiteral("Area"), QStringLiteral("ZatratyID")});
    // Only a change of the columns the type-1 values depend on asks to erase them.
    if (rowChanged && !ConfirmDropType1Costs()) cancelAndAbort(ds);
    FieldErrorTarget* grid = dm->Pages.zorPochvyGrid;
    const db::Field& area = ds[QStringLiteral("Area")];
    // Areas up to 0.000001 count as zero.
    if (area.isNull() || area.asFloat() <= 0.000001)
        ShowFieldError(grid, QStringLiteral("Укажите площадь почвенной разновидности!!!"), QStringLiteral("Area"));
    // A row without its cultivation costs would be valued with none.
    if (ds[QStringLiteral("ZatratyID")].isNull())
        ShowFieldError(grid, QStringLiteral("Укажите затраты на возделывание!!!"), QStringLiteral("ZatratyName"));

    // The joined query cannot store a change of its key or looked-up columns: the row is written
    // here, addressed by its key triple as it was before the edit.
    db::Command& cmd = dm->ADOCommand;
    cmd.setCommandText(QStringLiteral("UPDATE ZorPochvy SET ZorID=?, RegPochvaID=?, AgroZoneNo=?, Area=?, ZatratyID=?, ZOR=? "
                                      "WHERE ZorID=? AND RegPochvaID=? AND AgroZoneNo=?"));
    auto v = [&](const char* n) { return valueOrNull(ds[QLatin1String(n)]); };
    auto old = [&](const char* n) { return ds[QLatin1String(n)].oldValue(); };
    // Nine parameters in the order of the statement: the six new values, then the three old key
    // values for the WHERE clause.
    cmd.setParams({v("ZorID"), v("RegPochvaID"), v("AgroZoneNo"), area.asFloat(), v("ZatratyID"), v("ZOR"), old("ZorID"),
                   old("RegPochvaID"), old("AgroZoneNo")});
    execOrRefuse(grid,
                 {{QStringLiteral("RegPochvy"), QStringLiteral("Code")},
                  {QStringLiteral("AgroZones"), QStringLiteral("AgroZoneNo")},
                  {QStringLiteral("Zatraty"), QStringLiteral("ZatratyName")}},
                 [&] {
                     // Each looked-up key must exist before the write, so a missing one fails with
                     // a message naming its table, which execOrRefuse maps to the grid's column.
                     requireRelated(QStringLiteral("RegPochvy"), QStringLiteral("ID"), v("RegPochvaID"));
                     requireRelated(QStringLiteral("AgroZones"), QStringLiteral("No"), v("AgroZoneNo"));
                     requireRelated(QStringLiteral("Zatraty"), QStringLiteral("ID"), v("ZatratyID"));
                     // A land user holds a soil variety once in each sub-zone.
                     if (changed(ds, {QStringLiteral("ZorID"), QStringLiteral("RegPochvaID"), QStringLiteral("AgroZoneNo")})
                         && dm->ADOConnection
                                .scalar(QStringLiteral("SELECT 1 FROM ZorPochvy WHERE ZorID = ?1 AND RegPochvaID = ?2 AND AgroZoneNo = ?3"),
                                        {v("ZorID"), v("RegPochvaID"), v("AgroZoneNo")})
                                .isValid())
                         throw db::DbError(QStringLiteral("У землепользования уже есть эта почвенная разновидность в этой "
                                                          "агроклиматической подзоне: строка не сохранена.")
                                               .toStdString());
                 });
    // Reached only after a successful write, since execOrRefuse aborts on failure. The page
    // reloads to show the stored row, the placeholder loses its delete-on-cancel, and the post is
    // aborted so the dataset does not try to store the joined row itself.
    requestReload(dm->Pages.frmZorPochvy);
    dm->DeleteOnCancel = false;
    db::abortSilently();
}

void adsRegPochvyBeforePost(db::DataSet& ds) {
    if (ds.state() == db::DataSetState::Insert) return confirmNewRow(ds);
    // PriznID1 to PriznID6, the six sign columns.
    const QStringList signs = numbered("PriznID", 1, 6);
    QStringList compared = {QStringLiteral("PochvaID"), QStringLiteral("LitologyID"), QStringLiteral("PriznakPrigodnID")};
    compared << signs << QStringLiteral("PercentG") << QStringLiteral("HeightG") << QStringLiteral("PercentGl")
             << QStringLiteral("ZI") << QStringLiteral("ZO");
    if (changed(ds, compared) && !ConfirmDropType1Costs()) cancelAndAbort(ds);
    FieldErrorTarget* grid = dm->Pages.regPochvyGrid;
    if (ds[QStringLiteral("PochvaID")].isNull())
        ShowFieldError(grid, QStringLiteral("Укажите тип почвы!!!"), QStringLiteral("PochvaName"));
    if (ds[QStringLiteral("LitologyID")].isNull())
        ShowFieldError(grid, QStringLiteral("Укажите литологическое строение!!!"), QStringLiteral("LitologyName"));
    if (ds[QStringLiteral("PriznakPrigodnID")].isNull())
        ShowFieldError(grid, QStringLiteral("Укажите пригодность почвы!!!"), QStringLiteral("PriznakPrigodnName"));

    // A change of any looked-up name, meaning a new choice in a lookup column, sends the row
    // through the hand-built UPDATE below.
    QStringList names = {QStringLiteral("PochvaName"), QStringLiteral("LitologyName"), QStringLiteral("PriznakPrigodnName")};
    names << numbered("Prizn", 1, 6, "Name");
    if (!changed(ds, names)) {
        // Only the variety's own columns changed: the dataset stores them itself.
        dm->DeleteOnCancel = false;
        return;
    }
    // Typed texts and numbers are bound, never pasted into the statement.
    static const char* const kColumns[] = {"Code", "Description", "PochvaID", "LitologyID", "PriznID1", "PriznID2",
                                           "PriznID3", "PriznID4", "PriznID5", "PriznID6", "PercentG", "HeightG",
                                           "PercentGl", "PriznakPrigodnID", "ZI", "ZO"};
    QStringList sets;
    QVariantList params;
    for (const char* c : kColumns) {
        sets << QString::fromLatin1(c) + QStringLiteral("=?");
        params << valueOrNull(ds[QLatin1String(c)]);
    }
    // ID is the last parameter, for the WHERE clause; its current value addresses the row because
    // ID is not among the columns written.
    params << ds[QStringLiteral("ID")].value();
    db::Command& cmd = dm->ADOCommand;
    cmd.setCommandText(QStringLiteral("UPDATE RegPochvy SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ID=?"));
    cmd.setParams(params);
    auto v = [&](const char* n) { return valueOrNull(ds[QLatin1String(n)]); };
    execOrRefuse(grid,
                 {{QStringLiteral("Pochvy"), QStringLiteral("PochvaName")},
                  {QStringLiteral("Litology"), QStringLiteral("LitologyName")},
                  {QStringLiteral("PriznakiPrigodn"), QStringLiteral("PriznakPrigodnName")}},
                 [&] {
                     requireRelated(QStringLiteral("Pochvy"), QStringLiteral("ID"), v("PochvaID"));
                     requireRelated(QStringLiteral("Litology"), QStringLiteral("ID"), v("LitologyID"));
                     requireRelated(QStringLiteral("PriznakiPrigodn"), QStringLiteral("ID"), v("PriznakPrigodnID"));
                 });
    requestReload(dm->Pages.frmRegPochvy);
    dm->DeleteOnCancel = false;
    db::abortSilently();
}

void SoilBeforeCancel(db::DataSet& ds) {
    if (!dm->DeleteOnCancel) return;
    // The flag is cleared before the delete, so a placeholder is deleted once.
    dm->DeleteOnCancel = false;
    // The page's own delete routine is used when the page set one; without it, the dataset deletes
    // the current row only while it is in edit.
    const auto& pageDelete = &ds == dm->adsZorPochvy ? dm->Pages.zorPochvyDelete : dm->Pages.regPochvyDelete;
    if (pageDelete) pageDelete();
    else if (ds.state() == db::DataSetState::Edit) ds.deleteRecord();
}

void adtAgroZonesBeforePost(db::DataSet& ds) {
    // This handler is connected to the agro-zones, the vegetable costs and the land users' insert
    // and delete, so every post, insert or delete there asks to erase the type-1 results, changed
    // or not.
    if (!ConfirmDropType1Costs()) cancelAndAbort(ds);
    // The rotation shares of an edited sub-zone must make up 100 percent. Only an edit of the
    // shares is checked: the potential, manure and yield-ratio figures of the upper grid are
    // stored whatever the structure holds, so that nothing typed there is refused for it.
    if (&ds != dm->adtAgroZones || ds.state() != db::DataSetState::Edit) return;
    const QStringList shares = numbered("VP", 1, 14);
    if (!changed(ds, shares)) return;
    double sum = 0;
    for (const QString& n : shares) sum += ds[n].asFloat();
    // The sum is rounded to one decimal before the exact comparison, so floating-point error in
    // far decimals does not refuse a full rotation.
    sum = RoundFigure(sum, 1);
    if (sum != 100.0) {
        // The message names the sub-zone's number and the sum found, and the post is then refused.
        AppMessageBox(QStringLiteral("Севооборот не полный. Сумма процентов не равна 100.\n"
                                     "Таблица \"Базовая структура посевов\", агроподзона № %1: сумма %2.")
                          .arg(ds[QStringLiteral("No")].asString(), QString::number(sum, 'g', 6)),
                      MB_ERROR);
        db::abortSilently();
    }
}

void adtZatratyBeforePost(db::DataSet& ds) {
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const db::Field* f = ds.fieldAt(i);
        const QString& n = f->fieldName();
        // Only the ZV and ZU cost columns count; the first changed one asks once and ends the
        // scan.
        if (!n.startsWith(QLatin1String("ZV")) && !n.startsWith(QLatin1String("ZU"))) continue;
        if (!fieldChanged(*f)) continue;
        if (!ConfirmDropType1Costs()) cancelAndAbort(ds);
        return;
    }
}

void adsCalcPochvyAfterScroll(db::DataSet& ds) {
    // The page is not followed while the dataset's controls are disabled, nor when no page set
    // followSoilRow.
    if (!ds.controlsDisabled() && dm->Pages.followSoilRow) dm->Pages.followSoilRow();
}

void ConnectSoilHandlers(Tdm& module) {
    module.adsZorPochvy->beforePost.connect(adsZorPochvyBeforePost);
    module.adsZorPochvy->beforeCancel.connect(SoilBeforeCancel);
    module.adsRegPochvy->beforePost.connect(adsRegPochvyBeforePost);
    module.adsRegPochvy->beforeCancel.connect(SoilBeforeCancel);
    module.adtAgroZones->beforePost.connect(adtAgroZonesBeforePost);
    module.adtVegetableCosts->beforePost.connect(adtAgroZonesBeforePost);
    module.adqZors->beforeInsert.connect(adtAgroZonesBeforePost);
    module.adqZors->beforeDelete.connect(adtAgroZonesBeforePost);
    module.adtZatraty->beforePost.connect(adtZatratyBeforePost);
    module.adsCalcPochvy->afterScroll.connect(adsCalcPochvyAfterScroll);

    // Wraps a text function as an onGetText handler that replaces the text only for display, so an
    // edit still shows the stored number.
    auto text = [](QString (*fn)(const QVariant&)) {
        return [fn](db::Field& f, QString& t, bool display) {
            if (display) t = fn(f.value());
        };
    };
    // The twenty crop columns VY1 to VY20 show crop names in place of their numbers.
    for (int i = 1; i <= 20; ++i) module.adsZorPochvy->field(QStringLiteral("VY%1").arg(i)).onGetText = text(CropNumberText);
    module.adsZorPochvy->field(QStringLiteral("CalcPrigodn")).onGetText = text(CalcPrigodnText);
}

}  // namespace velm
