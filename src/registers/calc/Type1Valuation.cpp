/*
 * Values the type-1 plots land user by land user. Each land user gets the area-weighted mean soil
 * value of its ZorPochvy rows, or failing that the mean of its district or of the whole region,
 * and that mean becomes its plots' SCCost, with Cost as the mean times Area. District and region
 * means live in a cache that a Type1Valuation drops when it is built, if a fingerprint of the soil
 * rows, the land users and the database path has changed. Value gathers counts and messages that
 * NothingValuedReason and EndMessage turn into text.
 */
#include "Type1Valuation.h"
#include "RegisterList.h"
#include "core/KladrAddress.h"
#include "platform/ComputedFigure.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlFunctions.h"
#include <QSet>

namespace velm::registers {

namespace {

// Values reach the plots as the six-decimal numbers the valuation always wrote.
double sixDecimals(double v) { return db::roundHalfEven(v, 6); }

// FROM and WHERE of the type-1 plots under an address code whose land user is not given or not known.
QString withoutLandUser(const QString& kladrCode, QVariantMap& params) {
    // An address code that gives no condition leaves only the land-user test, which then selects
    // such plots of every place.
    const QString address = AddressCondition(kladrCode, QStringLiteral("Parcels.KLADR"), params);
    return QStringLiteral(
               "FROM Type1 JOIN Parcels ON Parcels.ID = Type1.ParcelID "
               "WHERE (Type1.ZorID IS NULL OR Type1.ZorID NOT IN (SELECT ID FROM Zors))") +
           (address.isEmpty() ? QString() : QStringLiteral(" AND ") + address);
}

}  // namespace

// ---------------------------------------------------------------- cache

void Type1MeanCache::clear() {
    districts_.clear();
    region_.reset();
}

void Type1MeanCache::validate(const QString& fingerprint) {
    // Only a changed fingerprint drops the cached means, so valuations that share the cache reuse
    // them while the soil rows and land users stay the same.
    if (fingerprint == fingerprint_) return;
    clear();
    fingerprint_ = fingerprint;
}

std::optional<double> Type1MeanCache::district(const QString& code) const {
    const auto it = districts_.constFind(code);
    if (it == districts_.constEnd()) return std::nullopt;
    return *it;
}

void Type1MeanCache::setDistrict(const QString& code, double value) { districts_.insert(code, value); }

std::optional<double> Type1MeanCache::region() const { return region_; }

void Type1MeanCache::setRegion(double value) {
    // A mean of 0.0001 or less is not kept: it is worked out again at its next use.
    if (value > 0.0001) region_ = value;
}

// There is one cache for the process, made at first use, and it outlives each valuation.
Type1MeanCache& SharedType1MeanCache() {
    static Type1MeanCache cache;
    return cache;
}

// ---------------------------------------------------------------- valuation

Type1Valuation::Type1Valuation(db::Connection& c, Type1MeanCache& cache) : c_(c), cache_(cache) {
    cache_.validate(fingerprint());
}

QString Type1Valuation::fingerprint() const {
    // The key is row counts and totals of ZorPochvy and Zors joined by '/', prefixed by the
    // database path, so edited soil rows, changed land-user addresses or another file give another
    // key.
    db::Statement st = c_.prepare(QStringLiteral(
        "SELECT (SELECT COUNT(*) || '/' || TOTAL(Area) || '/' || TOTAL(SCCost) || '/' || TOTAL(ZorID * Area) "
        "FROM ZorPochvy) || '/' || (SELECT COUNT(*) || '/' || TOTAL(ID * CAST(KLADR AS REAL)) FROM Zors)"));
    st.step();
    return c_.path() + QLatin1Char('|') + st.text(0);
}

bool Type1Valuation::SoilCostsComplete(qint64 landUserId) const {
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE (SCCost IS NULL OR SCCost = 0)");
    // An id of -1 checks every soil row, and any other id only that land user's rows; a NULL or
    // zero SCCost counts as missing.
    if (landUserId == -1) return c_.scalar(sql).toLongLong() == 0;
    return c_.scalar(sql + QStringLiteral(" AND ZorID = ?1"), {landUserId}).toLongLong() == 0;
}

bool Type1Valuation::SoilCostsComplete(const QList<qint64>& landUserIds) const {
    // An empty list is complete, and the first incomplete land user ends the check.
    for (qint64 id : landUserIds)
        if (!SoilCostsComplete(id)) return false;
    return true;
}

std::optional<double> Type1Valuation::meanOf(const QString& whereSql, const QVariantMap& params) const {
    db::Statement st = c_.prepare(QStringLiteral("SELECT Area, SCCost FROM ZorPochvy") +
                                  (whereSql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + whereSql));
    BindParams(st, params);
    std::vector<std::pair<double, QVariant>> rows;
    double total = 0;
    while (st.step()) {
        const double area = st.real(0);
        // Every row's area enters the total, including rows without a soil value, so those rows
        // pull the mean down.
        total += area;
        rows.emplace_back(area, st.value(1));
    }
    if (rows.empty()) return std::nullopt;
    // The total enters the weights as the six-decimal number it was always printed as.
    total = sixDecimals(total);
    // A total that rounds to 0 or less, or is not a number, gives no mean and no division.
    if (!(total > 0)) return std::nullopt;
    double sum = 0;
    for (const auto& [area, value] : rows)
        if (!value.isNull()) sum += area / total * value.toDouble();
    // Example: areas 10000 and 30000 with SCCost 5 and 9 give a total of 40000, a sum of 0.25·5 +
    // 0.75·9 = 8 and a mean of 0.0008; with the second SCCost NULL, the sum is 1.25 and the mean
    // 0.000125.
    return sixDecimals(sum * 0.0001);
}

std::optional<double> Type1Valuation::districtValue(const QString& code) {
    if (auto cached = cache_.district(code)) return cached;
    QVariantMap params;
    const QString address = AddressCondition(code, QStringLiteral("KLADR"), params);
    // A code that gives no address condition has no district mean.
    if (address.isEmpty()) return std::nullopt;
    auto mean = meanOf(QStringLiteral("ZorID IN (SELECT ID FROM Zors WHERE ") + address + QLatin1Char(')'), params);
    // Only a found mean is cached, so a district without soil rows is read again each time.
    if (mean) cache_.setDistrict(code, *mean);
    return mean;
}

std::optional<double> Type1Valuation::regionValue() {
    if (auto cached = cache_.region()) return cached;
    auto mean = meanOf({}, {});
    if (mean) cache_.setRegion(*mean);
    return mean;
}

std::optional<double> Type1Valuation::LandUserValue(qint64 landUserId) {
    // The land user's own soil rows come first, then the district of its KLADR, then the region;
    // the first mean found wins.
    if (auto own = meanOf(QStringLiteral("ZorID = :id"), {{QStringLiteral("id"), landUserId}})) return own;
    const QString code = c_.scalar(QStringLiteral("SELECT KLADR FROM Zors WHERE ID = ?1"), {landUserId}).toString();
    if (auto district = districtValue(code)) return district;
    return regionValue();
}

Type1Valuation::Result Type1Valuation::Value(const QList<qint64>& landUserIds, const RunControl& control,
                                             const QString& kladrCode) {
    Result result;
    db::Transaction run(c_);
    // A plot's value is checked as it is computed: one outside the range is named and emptied.
    const QString plotsOfLandUser = QStringLiteral("ID IN (SELECT ParcelID FROM Type1 WHERE ZorID = ?2)");
    // The fit test is the database's in_value_range of the computed value. A plot without an area
    // always fits, and a plot that does not fit is emptied rather than keeping the figures of an
    // earlier run.
    const QString fits = QStringLiteral("(Area IS NULL OR in_value_range(?1 * Area) IS NOT NULL)");
    db::Statement write = c_.prepare(QStringLiteral("UPDATE Parcels SET SCCost = ?1, Cost = ?1 * Area WHERE %1 AND %2")
                                         .arg(plotsOfLandUser, fits));
    db::Statement unfit = c_.prepare(QStringLiteral("SELECT CadastralNo FROM Parcels WHERE %1 AND NOT %2 ORDER BY CadastralNo")
                                         .arg(plotsOfLandUser, fits));
    db::Statement empty = c_.prepare(QStringLiteral("UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE %1 AND NOT %2")
                                         .arg(plotsOfLandUser, fits));
    db::Statement emptyAll = c_.prepare(QStringLiteral("UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE ID IN "
                                                       "(SELECT ParcelID FROM Type1 WHERE ZorID = ?1)"));
    const int total = int(landUserIds.size());
    db::Statement plotsOf = c_.prepare(QStringLiteral("SELECT COUNT(*) FROM Type1 WHERE ZorID = ?1"));
    db::Statement nameOf = c_.prepare(QStringLiteral("SELECT Name FROM Zors WHERE ID = ?1"));
    const auto count = [&plotsOf](qint64 id) {
        plotsOf.reset();
        plotsOf.bind(1, id);
        return plotsOf.step() ? int(plotsOf.int64(0)) : 0;
    };
    const auto clearPlotsOf = [&emptyAll](qint64 id) {
        emptyAll.reset();
        emptyAll.bind(1, id);
        emptyAll.exec();
    };
    // A land user's plots the run names as not valued hold no value of an earlier run.
    const auto leaveOut = [&](qint64 id, int plots) {
        clearPlotsOf(id);
        if (plots == 0) return;
        nameOf.reset();
        nameOf.bind(1, id);
        // Only land users that hold plots are listed, and the name falls back to the id when Zors
        // has no such row.
        result.leftOut.emplace_back(nameOf.step() ? nameOf.text(0) : QString::number(id), plots);
    };
    try {
        for (int i = 0; i < total; ++i) {
            // Cancellation is checked before each land user, so the one in hand always finishes.
            // Every land user not yet reached is then counted and left out with its plots cleared,
            // so no value of an earlier run survives.
            if (control.cancelled()) {
                result.cancelled = true;
                for (int j = i; j < total; ++j) {
                    const int plots = count(landUserIds[j]);
                    result.plotsOfLandUsers += plots;
                    leaveOut(landUserIds[j], plots);
                }
                // The break still reaches the address step below, so plots without a land user are
                // cleared after a cancel too.
                break;
            }
            // Progress counts the land users done before this one, so it reads 0 of N at the
            // first.
            control.report(i, total);
            const int plots = count(landUserIds[i]);
            result.plotsOfLandUsers += plots;
            const std::optional<double> value = LandUserValue(landUserIds[i]);
            if (!value) {
                ++result.landUsersSkipped;
                leaveOut(landUserIds[i], plots);
                continue;
            }
            if (!ValueInRange(*value)) {
                // The mean itself is past the range (soil values past any price): no plot of the
                // land user can have a value.
                clearPlotsOf(landUserIds[i]);
                nameOf.reset();
                nameOf.bind(1, landUserIds[i]);
                result.outOfRange << QStringLiteral("землепользование %1 (участков: %2): значение УПКС %3")
                                         .arg(nameOf.step() ? nameOf.text(0) : QString::number(landUserIds[i]))
                                         .arg(plots)
                                         .arg(ValueRangeFault(*value));
                // One message covers all plots of this land user, so plotsOutOfRange can exceed
                // the number of messages.
                result.plotsOutOfRange += plots;
                ++result.landUsersSkipped;
                continue;
            }
            for (db::Statement* st : {&unfit, &empty, &write}) {
                st->reset();
                st->bind(1, *value);
                st->bind(2, landUserIds[i]);
            }
            // Each plot whose value would leave the range gets its own message, named by cadastral
            // number.
            while (unfit.step()) {
                result.outOfRange << QStringLiteral("участок %1: кадастровая стоимость не вычисляется в допустимых "
                                                    "пределах (от 0 до 10^16)")
                                         .arg(unfit.text(0));
                ++result.plotsOutOfRange;
            }
            empty.exec();
            result.plotsWritten += write.exec();
            ++result.landUsersValued;
        }
        // Only a run over an address clears and counts the plots without a land user; with an
        // empty code they are left untouched.
        if (!kladrCode.isEmpty()) {
            // The plots under the run's address that no land user holds are named as not valued.
            QVariantMap params;
            const QString where = withoutLandUser(kladrCode, params);
            db::Statement clear = c_.prepare(QStringLiteral("UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE ID IN "
                                                            "(SELECT Parcels.ID ") +
                                             where + QLatin1Char(')'));
            BindParams(clear, params);
            clear.exec();
            result.plotsWithoutLandUser = PlotsWithoutLandUser(c_, kladrCode);
        }
    } catch (...) {
        // What the earlier land users got stays: each statement is whole or not at all.
        run.commit();
        throw;
    }
    control.report(total, total);
    run.commit();
    return result;
}

QString Type1Valuation::NothingValuedReason(const Result& result, int landUsers) {
    // A cancel, any written plot or any out-of-range message means there is something to report,
    // so no reason is given.
    if (result.cancelled || result.plotsWritten > 0 || !result.outOfRange.isEmpty()) return {};
    if (landUsers == 0) return QStringLiteral("Расчет не выполнен: нет землепользований для расчета.");
    if (result.landUsersValued == 0)
        return QStringLiteral("Расчет не выполнен: ни для одного землепользования (%1) нет УПКС почвенных разностей, "
                              "района или региона.")
            .arg(landUsers);
    // Means were found, yet nothing was written or out of range, so the valued land users held no
    // type-1 plots.
    return QStringLiteral("Расчет не выполнен: у землепользований (%1) нет участков 1 ВР.").arg(landUsers);
}

QString Type1Valuation::EndMessage(const Result& result, int landUsers) {
    if (const QString nothing = NothingValuedReason(result, landUsers); !nothing.isEmpty()) return nothing;
    QString text = QStringLiteral("Рассчитаны УПКС участков 1 ВР: %1 из %2.")
                       .arg(result.plotsWritten)
                       .arg(result.plotsOfLandUsers + result.plotsWithoutLandUser);
    if (result.cancelled) text += QStringLiteral(" Расчет прерван пользователем.");
    if (result.plotsWithoutLandUser > 0)
        text += QStringLiteral("\nНе рассчитаны участки без землепользования (не указано или нет в списке "
                               "землепользований): %1").arg(result.plotsWithoutLandUser);
    if (!result.outOfRange.isEmpty()) {
        text += QStringLiteral("\nНе рассчитаны участки, стоимость которых не вычисляется в допустимых пределах: %1")
                    .arg(result.plotsOutOfRange);
        // At most ten entries are listed, so for 13 entries ten lines follow and a last line
        // counts the other 3.
        constexpr int kNamed = 10;
        for (int i = 0; i < result.outOfRange.size() && i < kNamed; ++i) text += QLatin1Char('\n') + result.outOfRange[i];
        if (result.outOfRange.size() > kNamed)
            text += QStringLiteral("\n... и ещё: %1").arg(result.outOfRange.size() - kNamed);
    }
    if (!result.leftOut.empty()) {
        text += result.cancelled ? QStringLiteral("\nНе рассчитаны участки землепользований (без УПКС почвенных разностей, "
                                                  "района и региона или не дошла очередь):")
                                 : QStringLiteral("\nНе рассчитаны участки землепользований без УПКС почвенных разностей, "
                                                  "района и региона:");
        constexpr int kNamed = 10;
        for (int i = 0; i < int(result.leftOut.size()) && i < kNamed; ++i)
            text += QStringLiteral("\n%1 (участков: %2)").arg(result.leftOut[size_t(i)].first).arg(result.leftOut[size_t(i)].second);
        if (int(result.leftOut.size()) > kNamed)
            text += QStringLiteral("\n... и ещё землепользований: %1").arg(int(result.leftOut.size()) - kNamed);
    }
    return text;
}

int Type1Valuation::PlotsWithoutLandUser(const db::Connection& c, const QString& kladrCode) {
    QVariantMap params;
    db::Statement st = c.prepare(QStringLiteral("SELECT COUNT(*) ") + withoutLandUser(kladrCode, params));
    BindParams(st, params);
    // Counts the rows of the same FROM and WHERE that Value's clearing of plots without a land
    // user uses.
    return st.step() ? int(st.int64(0)) : 0;
}

QList<qint64> Type1Valuation::LandUsersUnder(const db::Connection& c, const QStringList& kladrCodes) {
    QList<qint64> ids;
    // A land user under several codes appears once, at its first place: ordered by Name within
    // each code, with the codes in the order given.
    QSet<qint64> seen;
    for (const QString& code : kladrCodes) {
        QVariantMap params;
        const QString address = AddressCondition(code, QStringLiteral("KLADR"), params);
        if (address.isEmpty()) continue;
        db::Statement st = c.prepare(QStringLiteral("SELECT ID FROM Zors WHERE ") + address + QStringLiteral(" ORDER BY Name"));
        BindParams(st, params);
        while (st.step()) {
            const qint64 id = st.int64(0);
            if (!seen.contains(id)) {
                seen.insert(id);
                ids << id;
            }
        }
    }
    return ids;
}

}  // namespace velm::registers
