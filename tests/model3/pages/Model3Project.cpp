/*
 * Writes into a fixture's project file, over one connection, the data the modelling page tests
 * read: a numeric and a qualitative factor, 24 analogs, 8 type-3 plots, and a grouping split into
 * subgroups by break ranges on the numeric factor. The steps run in order. The factors and the
 * qualitative values come first, because the analog and plot rows store their ids. The break
 * ranges are written before the subgroups are built. The Modeling flag is set last, over the
 * GroupFactors rows present by then.
 */
#include "Model3Project.h"
#include "model3/engine/BreakRanges.h"
#include "model3/engine/FactorCatalogue.h"
#include "model3/engine/Groupings.h"

using namespace velm::model3;

Model3Project::Model3Project(ProjectFixture& project) {
    velm::db::Connection c(project.path());
    distance = AddFactor(c, FactorInput{"Удалённость от центра", true, kUserDataSource, "км", 2, true});
    kind = AddFactor(c, FactorInput{"Тип застройки", false, kUserDataSource, "", 2, true});
    const qint64 brick = AddFactorValue(c, kind, "Кирпичная", 1);
    const qint64 wood = AddFactorValue(c, kind, "Деревянная", 2);
    // Each analog has x = 1 + i % 12, which runs from 1 to 12, and a code that alternates in
    // pairs. For i = 1, x = 2, code 1 (brick) and cost 900 - 80 + 60 + 7 = 887. For i = 2, x = 3,
    // code 2 (wood) and cost 900 - 120 + 14 = 794.
    for (int i = 1; i <= 24; ++i) {
        const double x = 1 + (i % 12);
        const int code = 1 + (i / 2) % 2;
        c.exec("INSERT INTO Analogs (Name, SCCost, Exclude, FF1, FI2, VID2) VALUES (?1, ?2, 0, ?3, ?4, ?5)",
               {QString("Аналог %1").arg(i), 900 - 40 * x + (code == 1 ? 60 : 0) + 7 * (i % 5), x, code, code == 1 ? brick : wood});
    }
    // The plots have FF1 = 1.5 * i, from 1.5 to 12, and areas from 600 to 1300. Odd i gets FI2 = 2
    // and wood; even i gets FI2 = 1 and brick.
    for (int i = 1; i <= 8; ++i) {
        c.exec("INSERT INTO Parcels (CadastralNo, CadastralNo2, Area, CalcNo) VALUES (?1, ?1, ?2, 3)",
               {QString("63:01:0101001:%1").arg(i), 500.0 + 100 * i});
        // lastInsertRowId ties this Type3 row to the Parcels row inserted just before it, so the
        // two inserts must stay adjacent.
        c.exec("INSERT INTO Type3 (ParcelID, FF1, FI2, VID2) VALUES (?1, ?2, ?3, ?4)",
               {c.lastInsertRowId(), 1.5 * i, 1 + i % 2, i % 2 ? wood : brick});
    }
    grouping = CreateGrouping(c, "Поселения");
    // Range 1 covers 0.9999 to 12.0001 and range 2 covers 12.0001 to 20.0001. Every analog's x (1
    // to 12) and every plot's FF1 (1.5 to 12) lies within the first range's bounds.
    WriteBreakRanges(c, grouping, distance, {{1, 0.9999, 12.0001}, {2, 12.0001, 20.0001}});
    subgroups = BuildSubgroups(c, grouping);
    c.exec("UPDATE GroupFactors SET Modeling = 1 WHERE Derive <> 0 AND Break = 0");
}
