#pragma once
#include <utility>
#include <vector>
#include "RunControl.h"
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velm::db { class Connection; }

namespace velm::registers {

// The means of soil values a type-1 valuation falls back on, kept between runs. A cache
// belongs to the project data it was computed from: it empties itself when the project file
// or the soil rows (their count, areas or values) are no longer what they were, so another
// project or a recalculation of the soil values never serves an old mean.
class Type1MeanCache {
public:
    void clear();
    // Empties the cache when `fingerprint` differs from the one it was filled under.
    void validate(const QString& fingerprint);

    std::optional<double> district(const QString& code) const;
    void setDistrict(const QString& code, double value);
    std::optional<double> region() const;
    void setRegion(double value);

private:
    QString fingerprint_;
    QHash<QString, double> districts_;
    std::optional<double> region_;
};

// The process-wide cache the type-1 page uses.
Type1MeanCache& SharedType1MeanCache();

// Values type-1 plots from the soil values of their land users: the area-weighted mean of the
// specific values (roubles per hectare) of the land user's soil rows, in roubles per m2; a
// land user without soil rows takes the mean of its district (the places its address code's
// pattern selects), a district without soil rows the mean of the region. Soil rows with no
// value count in the total area but add nothing. A set of soil rows whose total area is not
// above 0 gives no mean, and the next level is taken; when even the region gives none, the
// land user's plots are left without a value.
class Type1Valuation {
public:
    Type1Valuation(db::Connection& c, Type1MeanCache& cache);

    // No soil row of the land user (of the whole project for -1) lacks its specific value.
    bool SoilCostsComplete(qint64 landUserId) const;
    bool SoilCostsComplete(const QList<qint64>& landUserIds) const;

    // The land user's specific value in roubles per m2 (rounded to six decimals, as written).
    std::optional<double> LandUserValue(qint64 landUserId);

    struct Result {
        int landUsersValued = 0;   // land users whose plots were written
        int landUsersSkipped = 0;  // land users without any mean
        int plotsWritten = 0;
        bool cancelled = false;
        int plotsOfLandUsers = 0;   // type-1 plots of every land user of the run
        // The land users whose plots got no value: no mean anywhere, or not reached by a
        // cancelled run; with the number of their plots.
        std::vector<std::pair<QString, int>> leftOut;
        int plotsWithoutLandUser = 0;   // type-1 plots of the run's address that no land user holds
        // Plots left without a value because their value (the specific value times the area) or
        // their land user's specific value is no figure in range (ComputedFigure.h): cadastral
        // numbers, or the land user's name with its number of plots.
        QStringList outOfRange;
        int plotsOutOfRange = 0;
    };
    // Values the plots of each land user in turn: SCCost := value, Cost := value * Area; a plot
    // whose value is not a figure in range gets none (both NULL) and is named. Each
    // land user is one unit: a cancel stops after the one in hand, an error keeps the land
    // users before it and is thrown. Every plot the run names as not valued (its land user
    // without a mean or not reached by a cancel; with `kladrCode`, the plots under it that no
    // land user holds, counted in plotsWithoutLandUser) holds no value afterwards. All writes
    // of a run share one transaction.
    Result Value(const QList<qint64>& landUserIds, const RunControl& control = {}, const QString& kladrCode = {});
    // Why a finished run of `landUsers` land users wrote no plot (for the user); empty when it
    // wrote some or was cancelled.
    static QString NothingValuedReason(const Result& result, int landUsers);
    // The end message of a run: how many plots were valued of how many, and the land users
    // whose plots were left out, with why.
    static QString EndMessage(const Result& result, int landUsers);
    // The type-1 plots under an address code whose land user is not given or not known: no run
    // by land users values them.
    static int PlotsWithoutLandUser(const db::Connection& c, const QString& kladrCode);

    // The land users whose address codes fall under any of the codes (tree nodes), in the
    // order of the codes and by name under each, each once.
    static QList<qint64> LandUsersUnder(const db::Connection& c, const QStringList& kladrCodes);

private:
    struct SoilSum {
        double area = 0;
        double weighted = 0;
        int rows = 0;
    };
    std::optional<double> meanOf(const QString& whereSql, const QVariantMap& params) const;
    std::optional<double> districtValue(const QString& code);
    std::optional<double> regionValue();
    QString fingerprint() const;

    db::Connection& c_;
    Type1MeanCache& cache_;
};

}  // namespace velm::registers
