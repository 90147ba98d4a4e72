// Every valuation run that names plots as not valued leaves them without a value of an earlier
// run: the run's count of valued plots is the number of its plots that hold a value, and the
// register list (what the results document is written from) carries no figure for the others.
#include "RegisterProject.h"
#include "model3/engine/ModelApplication.h"
#include "registers/calc/RegisterList.h"
#include "registers/calc/Type1Valuation.h"
#include "registers/calc/Type5Valuation.h"
#include <gtest/gtest.h>
#include <atomic>
#include <functional>

using namespace velm;
using namespace velm::registers;

namespace {

// Values planted as if left by an earlier run. No plot a run names as not valued may still hold
// kOldValue afterwards.
constexpr double kOldValue = 99, kOldCost = 990;

// What a run reported, and the plots it was run over.
struct RunSeen {
    // The count of valued plots as the run itself reported it, compared later with the plots that
    // really hold an SCCost.
    int valued = 0;
    // Every plot the case ran over, both valued and left out. The main test requires that at least
    // one is left out.
    QList<qint64> plots;
    // Selects which register list the main test reads TotalCost from, and whether Cost is checked
    // at all.
    int calcType = 0;
};

struct RunCase {
    const char* what;
    // Builds a run in the fresh project it is given and returns what that run reported.
    std::function<RunSeen(RegisterProject&)> run;
};

// Adds a plot of 10 ha that already carries kOldValue and kOldCost. A run that skips it must clear
// these values, not leave them in place.
qint64 oldPlot(RegisterProject& p, int calcType, const QString& kladr = kDistrictA) {
    PlotRow row;
    row.calcNo = calcType;
    row.area = 10;
    row.kladr = kladr;
    row.scCost = kOldValue;
    row.cost = kOldCost;
    return p.addPlot(row);
}

// A control that presses cancel once `after` units were reported done.
struct CancelAfter {
    std::atomic<bool> cancel{false};
    RunControl control;
    // The progress lambda captures this, so the object must stay where it was built for as long as
    // a run uses control.
    explicit CancelAfter(int after) {
        control.cancel = &cancel;
        control.progress = [this, after](int done, int, const QString&) {
            if (done >= after) cancel = true;
        };
    }
};

// Type-3 subgroups of the tests: plots of subgroup g carry Category g; one numeric factor FF1
// and one qualitative factor FI2 (code 1 labelled 1.0).
struct Type3Project {
    RegisterProject& p;
    std::vector<qint64> groups;
    // Adds the factor and Category columns to Type3. It then makes one root group with ParentID 0,
    // and for each subgroup a Groups3 row under it plus a Parcels3St row keyed by that group.
    explicit Type3Project(RegisterProject& project, int subgroups) : p(project) {
        for (const char* column : {"FF1 REAL", "FI2 INTEGER", "Category INTEGER"})
            p.db.exec(QStringLiteral("ALTER TABLE Type3 ADD COLUMN %1").arg(QLatin1String(column)));
        p.db.exec(QStringLiteral("INSERT INTO Groups3 (ParentID, Name) VALUES (0, 'Группировка')"));
        const qint64 root = p.db.lastInsertRowId();
        for (int g = 1; g <= subgroups; ++g) {
            p.db.exec(QStringLiteral("INSERT INTO Groups3 (ParentID, Name) VALUES (?1, ?2)"),
                      {root, QStringLiteral("Группа %1").arg(g)});
            groups.push_back(p.db.lastInsertRowId());
            p.db.exec(QStringLiteral("INSERT INTO Parcels3St (GroupID) VALUES (?1)"), {groups.back()});
        }
    }
    // Subgroups are numbered from 1. The plot's Category is set to g so the filter built in apply
    // puts it into subgroup g.
    qint64 plot(int g, QVariant ff, QVariant fi, RunSeen& seen) {
        const qint64 id = oldPlot(p, 3);
        p.db.exec(QStringLiteral("UPDATE Type3 SET Category = ?1, FF1 = ?2, FI2 = ?3 WHERE ParcelID = ?4"),
                  {g, ff, fi, id});
        seen.plots << id;
        return id;
    }
    // Gives subgroup g AspCode 1 with factors FF1 and FI2. Code 1 of FI2 is the only code with a
    // label, so any other FI2 code has none.
    void linearModel(int g) {
        p.db.exec(QStringLiteral(
                      "UPDATE Parcels3St SET AspCode = 1, ModelFactors = 'FF1;FI2', FactorsData = ?1, LabelsData = ?2 "
                      "WHERE GroupID = ?3"),
                  {model3::EncodeFactorsData({10, 2, 1}),
                   model3::EncodeLabelsData({{}, {model3::QLABEL{QString(), 1, 0, 1.0}}}), groups[size_t(g - 1)]});
    }
    int apply() {
        std::vector<model3::SubgroupRef> refs;
        for (size_t i = 0; i < groups.size(); ++i) refs.push_back({groups[i], QStringLiteral("Группа %1").arg(i + 1)});
        // The filter maps a subgroup id back to its index plus 1, which matches the Category
        // written by plot().
        const model3::ApplicationResult r = model3::ApplyStoredModels(p.db, refs, [this](qint64 id) {
            const auto it = std::find(groups.begin(), groups.end(), id);
            return QStringLiteral(" WHERE ((Type3.Category = %1) ) ").arg(it - groups.begin() + 1);
        });
        int left = 0;
        for (const auto& l : r.leftOut) left += l.plots;
        // Every plot in the subgroups must be either written or named as left out, with none lost
        // between the two.
        EXPECT_EQ(r.plotsWritten + left, r.plotsInSubgroups) << "every plot of the run is valued or named";
        return r.plotsWritten;
    }
};

const RunCase kRuns[] = {
    {"type 1: a land user without a mean of its own, its district's or the region's",
     [](RegisterProject& p) {
         RunSeen seen{.calcType = 1};
         const qint64 zor = p.addLandUser("Без почв", kDistrictA);
         for (int i = 0; i < 2; ++i) {
             seen.plots << oldPlot(p, 1);
             p.linkType1(seen.plots.back(), zor);
         }
         Type1MeanCache cache;
         seen.valued = Type1Valuation(p.db, cache).Value({zor}).plotsWritten;
         return seen;
     }},
    {"type 1: land users a cancel did not reach",
     [](RegisterProject& p) {
         RunSeen seen{.calcType = 1};
         QList<qint64> zors;
         for (int i = 0; i < 3; ++i) {
             zors << p.addLandUser(QStringLiteral("З%1").arg(i), kDistrictA);
             p.addSoilRow(zors.back(), 10, 10000);
             seen.plots << oldPlot(p, 1);
             p.linkType1(seen.plots.back(), zors.back());
         }
         // Cancel is set after the first land user reports done. The second land user is still
         // finished, which is why 2 are valued.
         CancelAfter press(1);
         Type1MeanCache cache;
         seen.valued = Type1Valuation(p.db, cache).Value(zors, press.control).plotsWritten;
         EXPECT_EQ(seen.valued, 2);
         return seen;
     }},
    {"type 1: plots under the run's address that no land user holds",
     [](RegisterProject& p) {
         RunSeen seen{.calcType = 1};
         const qint64 zor = p.addLandUser("Заря", kDistrictA);
         p.addSoilRow(zor, 10, 10000);
         seen.plots << oldPlot(p, 1);
         p.linkType1(seen.plots.back(), zor);
         // This plot lies under district A but is linked to no land user. It is counted in
         // plotsWithoutLandUser and must lose its old value.
         seen.plots << oldPlot(p, 1);  // no land user
         // This plot is under district B, outside the run's address, and is not added to seen. It
         // keeps kOldValue.
         const qint64 elsewhere = oldPlot(p, 1, kDistrictB);
         Type1MeanCache cache;
         const auto r = Type1Valuation(p.db, cache).Value({zor}, {}, kDistrictA);
         EXPECT_EQ(r.plotsWithoutLandUser, 1);
         EXPECT_DOUBLE_EQ(p.plotValue(elsewhere, "SCCost").toDouble(), kOldValue) << "outside the run's address";
         seen.valued = r.plotsWritten;
         return seen;
     }},
    {"type 3: a plot the model cannot value stops the run; the next subgroup is not reached",
     [](RegisterProject& p) {
         RunSeen seen{.calcType = 3};
         Type3Project t(p, 2);
         t.linearModel(1);
         t.linearModel(2);
         // Only the first plot has a labelled FI2 code. The empty and unlabelled codes stop the
         // run, so subgroup 2 is never reached and exactly 1 plot is valued.
         t.plot(1, 1.0, 1, seen);
         t.plot(1, 1.0, QVariant(), seen);  // its qualitative factor is empty
         t.plot(1, 1.0, 7, seen);           // a code without a label
         t.plot(2, 1.0, 1, seen);
         seen.valued = t.apply();
         EXPECT_EQ(seen.valued, 1);
         return seen;
     }},
    {"type 3: subgroups without a way to value them",
     [](RegisterProject& p) {
         RunSeen seen{.calcType = 3};
         Type3Project t(p, 4);
         // Subgroup 1 gets AspCode 4, subgroup 2 gets AspCode 1 with no model stored, and subgroup
         // 3 gets AspCode 0 with Area 0. Subgroup 4 is left as created.
         p.db.exec(QStringLiteral("UPDATE Parcels3St SET AspCode = 4 WHERE GroupID = ?1"), {t.groups[0]});
         p.db.exec(QStringLiteral("UPDATE Parcels3St SET AspCode = 1 WHERE GroupID = ?1"), {t.groups[1]});
         p.db.exec(QStringLiteral("UPDATE Parcels3St SET AspCode = 0, Area = 0, MarketCost = 5 WHERE GroupID = ?1"),
                   {t.groups[2]});
         for (int g = 1; g <= 4; ++g) t.plot(g, 1.0, 1, seen);
         seen.valued = t.apply();
         return seen;
     }},
    {"type 5: plots a cancel did not reach",
     [](RegisterProject& p) {
         RunSeen seen{.calcType = 5};
         for (int i = 0; i < 3; ++i) {
             seen.plots << oldPlot(p, 5);
             p.db.exec(
                 QStringLiteral("UPDATE Type5 SET BorderPerimetrs = '100', BorderSCCosts = '10' WHERE ParcelID = ?1"),
                 {seen.plots.back()});
         }
         ListRequest r;
         r.calcType = 5;
         r.kladrCode = kDistrictA;
         std::atomic<bool> cancel{false};
         RunControl control;
         control.cancel = &cancel;
         // Cancel is pressed while the first plot is valued.
         control.progress = [&cancel](int, int, const QString&) { cancel = true; };
         const Type5Result result = ValueType5List(p.db, BuildRegisterList(p.db, p.settings(), r), control);
         EXPECT_TRUE(result.cancelled);
         seen.valued = result.plotsValued;
         return seen;
     }},
};

}  // namespace

TEST(UnvaluedPlots, ARunLeavesThePlotsItDidNotValueWithoutAValue) {
    for (const RunCase& c : kRuns) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh project, so plots and planted values never leak from one case to
        // the next.
        RegisterProject p;
        const RunSeen seen = c.run(p);
        ASSERT_FALSE(seen.plots.isEmpty());
        int holding = 0;
        for (qint64 id : seen.plots) {
            const QVariant value = p.plotValue(id, "SCCost");
            // A null SCCost reads as 0 here, so this check fails only for a plot still holding
            // exactly kOldValue.
            EXPECT_NE(value.toDouble(), kOldValue) << "plot " << id << " keeps the value of an earlier run";
            if (value.isNull()) {
                // For a plot with no value, the run's register list must carry no TotalCost for it
                // either. Cost is checked too, but only for types other than 5.
                if (seen.calcType != 5) EXPECT_TRUE(p.plotValue(id, "Cost").isNull()) << id;
                EXPECT_TRUE(p.listed(seen.calcType, id, "TotalCost").isNull()) << id;
            } else {
                ++holding;
            }
        }
        EXPECT_EQ(holding, seen.valued) << "the run's count and the stored values agree";
        // Guards the case itself: a case that valued every plot would test nothing about plots
        // left out.
        EXPECT_LT(seen.valued, seen.plots.size()) << "the case leaves plots out";
    }
}
