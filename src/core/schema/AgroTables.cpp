/*
 * Describes the agricultural part of a project database: soil classifiers, yield-coefficient
 * tables, crops with their equations and agro zones, and land users with their soil rows and
 * regional cost sets. Each group function builds TableDef values with the build helpers and
 * returns them in a fixed order. AgroTables() appends the four groups one after another, and that
 * order becomes part of the creation order of ProjectTables(). In each brace-initialised TableDef,
 * the lists after the columns are the primary key, then the indexes, then the links whose rows go
 * with a deleted parent, and, where given, the links checked to name an existing parent row.
 */
#include "TableBuilders.h"
#include "TableGroups.h"

namespace velm::schema {
using namespace build;

namespace {

// Every classifier has a Short ID key and one text column, with no indexes or links;
// ProjectTables() later marks the ID required because it is no autonumber.
TableDef Classifier(const char* name, ColumnDef text) { return {name, {Short("ID"), text}, {"ID"}, {}, {}}; }

// A yield-coefficient table: integer key columns and double value columns. The key is
// the table's primary key; the rows are read in key order or by locating the key.
TableDef Coefficients(const char* name, const std::vector<const char*>& keys,
                      const std::vector<const char*>& values) {
    // Keys come first, one Short column per name, then one Double column per value name. The
    // primary key starts empty and is filled below in the order of keys, so KoefK6 is keyed on
    // (PochvaID, PriznakDopID) in that order.
    TableDef t{name, Columns({Each(keys, ColumnType::Short), Each(values, ColumnType::Double)}), {}, {}, {}};
    for (const char* k : keys) t.primaryKey << k;
    return t;
}

// Columns of the waterlogging tables read by lithology: L followed by the lithology
// number, where lithologies 10 and 11 share L9, 21..26 share L12..L14 and 29 shares L28.
const std::vector<const char*> kLithologyColumns = {"L1", "L2", "L3",  "L4",  "L5",  "L6",  "L7",
                                                    "L8", "L9", "L12", "L13", "L14", "L27", "L28"};

// Value columns named by crop group: V followed by the group (tables 5.4-5.6, 5.7, 5.8,
// 5.12, 5.14, 5.15).
const std::vector<const char*> kGroupsM2 = {"V1", "V5", "V6", "V7", "V9", "V10", "V11", "V12"};
// Both lists are subsets of kGroupsM2: M3 serves T5_7, T5_8, T5_14 and T5_15, and M5 serves T5_12.
const std::vector<const char*> kGroupsM3 = {"V1", "V5", "V6", "V7", "V11"};
const std::vector<const char*> kGroupsM5 = {"V1", "V5", "V6", "V7", "V9", "V10", "V11"};

// t.back() right after a push is the table just added, so the Name index belongs to Pochvy and is
// created as Pochvy_Name.
std::vector<TableDef> SoilClassifiers() {
    std::vector<TableDef> t;
    t.push_back(Classifier("Pochvy", Text("Name", 100)));
    t.back().indexes.push_back(Index({"Name"}));
    t.push_back(Classifier("Litology", Text("Stroenie", 255)));
    t.push_back(Classifier("PriznakiMeliorat", Text("Priznak", 30)));
    t.push_back(Classifier("PriznakiPrigodn", Text("Priznak", 70)));
    t.push_back(Classifier("PriznakiDop", Text("Priznak", 20)));  // a text without width is 20 wide
    return t;
}

// None of these tables has an autonumber, an index beyond its key, or a link, so each is plain
// columns under a single or composite primary key. T5_9, T5_13 and T5_16 share the lithology
// columns above.
std::vector<TableDef> YieldCoefficients() {
    return {
        Coefficients("KoefK1", {"PercentG"}, {"VAll"}),
        Coefficients("KoefK2", {"HeightG"}, {"VAll"}),
        Coefficients("KoefK3", {"PercentGl"}, {"VAll"}),
        Coefficients("KoefK5", {"VegetableID"}, {"VAll"}),
        Coefficients("KoefK6", {"PochvaID", "PriznakDopID"}, {"VAll"}),
        Coefficients("KoefK11", {"PercentG"}, {"V1", "V5", "V9", "V12", "V6", "VAll"}),
        Coefficients("T5_1", {"VegetableID"}, {"P8", "P9", "P10", "P11", "P14"}),
        Coefficients("T5_2", {"VegetableID"}, {"P15", "P16", "P17", "P18", "P19", "P20"}),
        Coefficients("T5_3", {"PriznakDopID"}, {"V1", "V6"}),
        Coefficients("T5_4_5_6", {"LitologyID"}, kGroupsM2),
        Coefficients("T5_7", {"PochvaID", "LitologyID"}, kGroupsM3),
        Coefficients("T5_8", {"PochvaID"}, kGroupsM3),
        Coefficients("T5_9", {"VegetableID", "PriznakDopID"}, kLithologyColumns),
        Coefficients("T5_10", {"LitologyID", "HeightGMin"}, {"P1", "P2", "P3", "P4", "P5"}),
        Coefficients("T5_11", {"PriznakDopID", "PriznakMelioratID"}, {"V5", "VAll"}),
        Coefficients("T5_12", {"LitologyID"}, kGroupsM5),
        Coefficients("T5_13", {"VegetableID", "PriznakDopID"}, kLithologyColumns),
        Coefficients("T5_14", {"PochvaID"}, kGroupsM3),
        Coefficients("T5_15", {"PochvaID", "LitologyID"}, kGroupsM3),
        Coefficients("T5_16", {"PriznakDopID"}, kLithologyColumns),
        Coefficients("T5_17", {"PochvaID", "LitologyID"}, {"V6"}),
        Coefficients("T5_18", {"PochvaID"}, {"V6"}),
    };
}

std::vector<TableDef> CropsAndZones() {
    std::vector<TableDef> t;
    // Vegetables is keyed on a Short ID that the writer must supply, unlike the counter keys of
    // the tables that follow.
    t.push_back({"Vegetables",
                 Columns({{Short("ID"), Text("Name", 50)},
                          Each({"G8", "G9", "G10", "G11", "G17", "G20", "G22", "G25", "G31"}, ColumnType::Double)}),
                 {"ID"},
                 {},
                 {}});
    // The index on (VegetableID, Ymin) is created as Uravnenia_VegetableID_Ymin and orders a
    // crop's equations by Ymin.
    t.push_back({"Uravnenia",
                 Columns({{Counter("ID"), Short("VegetableID")},
                          Each({"Ymin", "Ymax", "a1", "b1", "a2", "b2", "a3", "b3"}, ColumnType::Double)}),
                 {"ID"},
                 {Index({"VegetableID", "Ymin"})},
                 {}});
    t.push_back({"MSostav",
                 {Counter("ID"), Text("Name", 50), Long("GlMin"), Long("GlMax"), Double("K")},
                 {"ID"},
                 {},
                 {}});
    t.push_back({"PriceCosts",
                 {Counter("ID"), Text("Name", 100), Text("Measurement", 10), Money("Cena"), Text("Source", 100)},
                 {"ID"},
                 {},
                 {}});
    // AgroZones is keyed on No, the column that ZorPochvy.AgroZoneNo must name through its
    // reference trigger.
    t.push_back({"AgroZones",
                 Columns({{Short("No"), Double("AP"), Double("G1T"), Double("MGP"), Money("Cena1T")},
                          Numbered("VK", 5, 13, ColumnType::Double),
                          Numbered("VP", 1, 14, ColumnType::Double)}),
                 {"No"},
                 {},
                 {}});
    // Neither AgroZoneNo nor VegetableID is declared as a link here, so the engine does not check
    // that the zone or crop exists.
    t.push_back({"VegetableCosts",
                 {Short("AgroZoneNo"), Short("VegetableID"), Money("CenaV"), Text("SourceV", 100), Money("CenaS"),
                  Text("SourceS", 100)},
                 {"AgroZoneNo", "VegetableID"},
                 {},
                 {}});
    return t;
}

std::vector<TableDef> LandUsersAndCosts() {
    std::vector<TableDef> t;
    // Zors rows own their ZorPochvy rows through the cascade declared on ZorPochvy; the KLADR
    // index serves lookups by classifier code.
    t.push_back({"Zors",
                 {Counter("ID"), Text("Name", 255), Text("KLADR", 20), Text("CalcCor", 40)},
                 {"ID"},
                 {Index({"KLADR"})},
                 {}});
    // Its three links get BEFORE INSERT and BEFORE UPDATE triggers that refuse a PochvaID,
    // LitologyID or PriznakPrigodnID with no matching parent ID; an empty value passes.
    t.push_back({"RegPochvy",
                 Columns({{Counter("ID"), Text("Code", 14), Text("Description", 255), Short("PochvaID"),
                           Short("LitologyID"), Short("PriznakPrigodnID")},
                          Numbered("PriznID", 1, 6, ColumnType::Short),
                          {Double("PercentG"), Short("HeightG"), Short("PercentGl"), Money("ZI"), Money("ZO")}}),
                 {"ID"},
                 {Index({"Code"})},
                 {},
                 {{"PochvaID", "Pochvy", "ID"}, {"LitologyID", "Litology", "ID"},
                  {"PriznakPrigodnID", "PriznakiPrigodn", "ID"}}});
    // The ZV and ZU runs are Currency columns, so this table also gets the two rounding triggers
    // built in SchemaSql.
    t.push_back({"Zatraty",
                 Columns({{Counter("ID"), Text("Name", 100)},
                          Numbered("ZV", 1, 16, ColumnType::Currency),
                          Numbered("ZU", 1, 16, ColumnType::Currency)}),
                 {"ID"},
                 {},
                 {}});
    // The key leads with ZorID, so the separate RegPochvaID index serves lookups by soil variety
    // alone. Deleting a Zors row removes its rows through ON DELETE CASCADE, while RegPochvaID,
    // AgroZoneNo and ZatratyID are checked by triggers.
    t.push_back({"ZorPochvy",
                 Columns({{Long("ZorID"), Long("RegPochvaID"), Byte("AgroZoneNo"), Double("Area"), Long("ZatratyID"),
                           Byte("ZOR"), Short("CalcPrigodn"), Money("SCCost")},
                          Numbered("VP", 1, 14, ColumnType::Double),
                          Numbered("VY", 1, 20, ColumnType::Byte)}),
                 {"ZorID", "RegPochvaID", "AgroZoneNo"},
                 {Index({"RegPochvaID"})},
                 // A land user's soil rows go with it.
                 {{"ZorID", "Zors", "ID"}},
                 {{"RegPochvaID", "RegPochvy", "ID"}, {"AgroZoneNo", "AgroZones", "No"}, {"ZatratyID", "Zatraty", "ID"}}});
    // Regional cost sets of the cost import, and the link of each (soil variety,
    // sub-zone) pair to its set. The import compares whole rows of these values as
    // doubles to store equal sets once, so they are kept as doubles.
    t.push_back({"RegZatraty",
                 Columns({{Counter("ID")},
                          Numbered("ZV", 1, 16, ColumnType::Double),
                          Numbered("ZU", 1, 16, ColumnType::Double),
                          {Double("ZI")}}),
                 {"ID"},
                 {},
                 {}});
    // Keyed on the pair, so each (soil variety, sub-zone) pair maps to at most one RegZatraty set;
    // RegZatratyID itself is not checked.
    t.push_back({"RegZP",
                 {Long("RegPochvaID"), Byte("AgroZoneNo"), Long("RegZatratyID")},
                 {"RegPochvaID", "AgroZoneNo"},
                 {},
                 {}});
    return t;
}

}  // namespace

// Each group vector is appended whole, so the tables keep the order: soil classifiers,
// coefficients, crops and zones, land users and costs.
std::vector<TableDef> AgroTables() {
    std::vector<TableDef> all;
    for (auto&& group : {SoilClassifiers(), YieldCoefficients(), CropsAndZones(), LandUsersAndCosts()})
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

}  // namespace velm::schema
