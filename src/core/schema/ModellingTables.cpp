/*
 * Describes the statistical modelling tables of a project: factors and their qualitative values,
 * factor groups, the factors of each group, the sample plots of a group, analogs, and a table of
 * Fisher values. ModellingTables() returns them in a fixed order, and ProjectTables() appends them
 * last. No table here declares links, so columns such as FactorID or GroupID are plain integers
 * the engine does not check; the indexes on them serve lookups by those values.
 */
#include "TableBuilders.h"
#include "TableGroups.h"

namespace velm::schema {
using namespace build;

std::vector<TableDef> ModellingTables() {
    std::vector<TableDef> t;

    t.push_back({"Factors",
                 {Counter("ID"), Text("Name", 255), YesNo("Numeric"), Text("DataSource", 40), Text("EdIzm", 50),
                  Long("Standart"), YesNo("Modeling")},
                 {"ID"},
                 {Index({"Name", "ID"})},
                 {}});

    t.push_back({"FQValues",
                 {Counter("ID"), Long("FactorID"), Text("FValue", 255), Long("FCode")},
                 {"ID"},
                 {Index({"FValue", "FCode"}), Index({"FactorID"})},
                 {}});

    t.push_back({"Groups3", {Counter("ID"), Long("ParentID"), Text("Name", 50)}, {"ID"}, {Index({"ParentID"})}, {}});

    t.push_back({"GroupFactors",
                 {Counter("ID"), Long("GroupID"), Long("FactorID"), Double("MinValue"), Double("MaxValue"),
                  Short("GroupNo"), YesNo("Derive"), YesNo("Break"), YesNo("Modeling")},
                 {"ID"},
                 {Index({"GroupID", "FactorID"}), Index({"FactorID"})},
                 {}});

    // Parcels3St has an empty key list, so CreateTableSql adds no primary key clause and its rows
    // are told apart only by the engine's rowid.
    t.push_back({"Parcels3St",
                 {Long("GroupID"), Text("CadastralNo", 50), Double("Area"), Money("MarketCost"), Date("DocDate"),
                  Text("DocNo", 50), Text("AppraisersFIO", 255), Text("AppraisersAddr", 255), Text("File", 255),
                  Text("FileName", 255), Short("AspCode"), Text("ModelFactors", 255), Binary("FactorsData"),
                  Binary("LabelsData")},
                 {},
                 {Index({"GroupID"})},
                 {}});

    t.push_back({"Analogs",
                 {Counter("ID"), YesNo("Exclude"), Text("Name", 60), Text("CadastralNo", 40), Double("Area"),
                  Text("Source", 255), Text("PromoText", 255), Double("SCCost"), Double("Cost"), Short("Category"),
                  Text("Elaboration", 255)},
                 {"ID"},
                 {},
                 {}});

    // Tabulated Fisher values by degrees of freedom (NM1) and number of model factors.
    t.push_back({"Fisher",
                 Columns({{Long("NM1")}, Numbered("K", 1, 8, ColumnType::Double),
                          Each({"K12", "K24", "KM"}, ColumnType::Double)}),
                 {"NM1"},
                 {},
                 {}});

    return t;
}

}  // namespace velm::schema
