#pragma once
#include "agro/calc/AgroData.h"
#include <QStringList>
#include <vector>

// Small hand-made reference data for the agronomic calculation. The coefficient tables follow
// simple rules, so that each test can tell which record was read:
//   KoefK1  record n (humus n + 9 tenths):   VAll = 0.50 + 0.01 n
//   KoefK11 record n (humus n + 4 tenths):   V1 = 0.30 + 0.01 n, V5 = 0.40 + 0.01 n, V6 = 0.45 + 0.01 n,
//                                            V9 = 0.35 + 0.01 n, V12 = 0.25 + 0.01 n, VAll = 0.20 + 0.01 n
//   KoefK2  record n (thickness n cm):       VAll = 0.60 + 0.0025 n
//   KoefK3  record n (clay n %):             VAll = 0.70 + 0.003 n
//   KoefK5  record n (crop n):               VAll = 0.80 + 0.01 n
//   KoefK6  (67, 48) 0.9, (67, 49) 0.8, (87, 50) 0.7
// and the T5 tables hold one distinct factor per table and key (see AgroFixture.cpp).
namespace agrotest {

using velm::agro::AgroReference;
using velm::agro::CoefTable;
using velm::agro::SoilRow;

// A coefficient table from column names and rows.
CoefTable Table(const QString& name, const QStringList& columns, const std::vector<std::vector<double>>& rows);

// Two sub-zones (1: AP 60, 2: AP 40) with prices, 16 crops, yield bands, five clay bands and
// every coefficient table.
AgroReference MakeReference();

// A mineral soil row of sub-zone 1: soil 341, lithology 1, humus 2.54 %, thickness 25 cm,
// clay 30 %, no signs, arable; costs ZV k = 100 + k, ZU k = 2 + k / 10.
SoilRow MakeMineralRow();

}  // namespace agrotest
