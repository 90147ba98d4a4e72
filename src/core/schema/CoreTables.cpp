#include "TableBuilders.h"
#include "TableGroups.h"

namespace velm::schema {
using namespace build;

namespace {

// The row of a plot in the table of its calculation type. The row goes with the plot
// when the plot is deleted by its Parcels row alone (the plot pages do exactly that).
TableDef CalcTypeTable(const char* name, std::vector<ColumnDef> own) {
    TableDef t{name, Columns({{Long("ParcelID")}, own}), {"ParcelID"}, {}, {}};
    t.cascades.push_back({"ParcelID", "Parcels", "ID"});
    return t;
}

std::vector<ColumnDef> MarketDocument() {
    return {Text("DocNo", 50),          Date("DocDate"),       Text("AppraisersFIO", 255),
            Text("AppraisersAddr", 255), Text("File", 255),    Text("FileName", 255)};
}

}  // namespace

std::vector<TableDef> CoreTables() {
    std::vector<TableDef> t;

    t.push_back({"Parcels",
                 {Counter("ID"),
                  Text("CadastralNo", 40),
                  Required(Text("CadastralNo2", 40)),
                  Text("CadastralBlock", 40),
                  Long("SegmentID"),
                  Short("Category"),
                  Text("Name", 255),
                  Text("Utilization", 14),
                  Text("RazrIsp", 255),
                  Text("RazrIspDoc", 255),
                  Text("Right", 255),
                  Date("DateRecord"),
                  Text("Elaboration", 255),
                  Double("Area"),
                  Double("InnerArea"),
                  Text("KLADR", 20),
                  Double("CurCost"),
                  Double("SCCost"),
                  Double("Cost"),
                  Double("AvSCCost"),
                  Long("CalcNo"),
                  Text("Address", 255),
                  Text("Other", 255),
                  Memo("InnerCadastralNos"),
                  Memo("InnerNames"),
                  Memo("InnerDests"),
                  Double("Servitut"),
                  Double("ServitutPercent"),
                  Text("ServitutNote", 255),
                  Text("NameSOD", 100),
                  Text("Encumbrances", 255)},
                 {"ID"},
                 {Index({"CadastralNo"}), Index({"CadastralNo2"}), Index({"KLADR"}), Index({"CalcNo"}),
                  Index({"SegmentID"})},
                 {}});
    // The plots with a computed value, by type: whether a type has any results is one probe of
    // this index, however many plots the project holds. Plots without a value are not in it, so
    // loading plots and clearing results do not pay for it.
    t.back().indexes.push_back({{"CalcNo"}, false, QStringLiteral("SCCost IS NOT NULL"), QStringLiteral("Valued")});

    // The numeric type of Type1.SCCost is not fixed by the plot lists; double keeps the
    // specific value as the statistics read it.
    t.push_back(CalcTypeTable("Type1", {Long("ZorID"), Double("SCCost")}));
    t.back().indexes.push_back(Index({"ZorID"}));
    t.push_back(CalcTypeTable("Type2", MarketDocument()));
    t.push_back(CalcTypeTable("Type3", {}));  // factor columns are added at run time
    t.push_back(CalcTypeTable("Type4", Columns({MarketDocument(), {Text("Note", 100)}})));
    t.push_back(CalcTypeTable("Type5", {Text("CalcNote", 255), Memo("BorderCadastralsNo"),
                                        Memo("BorderPerimetrs"), Memo("BorderSCCosts")}));
    t.push_back(CalcTypeTable("Type6", {}));
    t.push_back(CalcTypeTable("Type7", {Double("Index"), Double("IndexPercent")}));

    t.push_back({"Segments",
                 {Counter("ID"), Text("NameVRI", 255), Text("CodeCalcVRI", 10), Text("CodeVRI", 10),
                  Long("SegmentNo")},
                 {"ID"},
                 {},
                 {}});

    // KLADR receives the 13-digit code of an administrative district, so it is 13 wide.
    t.push_back({"CadastrToKLADR", {Text("KLADR", 13), Text("CADASTR", 3)}, {"CADASTR"}, {}, {}});

    t.push_back({"MejCosts",
                 {Counter("ID"), Double("Ot"), Double("Do"), Double("Cost"), YesNo("PerGa")},
                 {"ID"},
                 {Index({"Ot"})},
                 {}});

    t.push_back({"ProjectData2", {Text("VarName", 255), Text("VarValue", 255)}, {"VarName"}, {}, {}});

    t.push_back({"Logs",
                 {Counter("ID"), Text("Comp", 30), Text("CompUser", 30), Text("BaseUser", 30), Date("StartTime"),
                  Date("EndTime"), Long("Count"), Long("ObjectID"), Long("OperationID")},
                 {"ID"},
                 {},
                 {}});
    t.push_back({"Objects",
                 {Counter("ID"), Text("ProgName", 60), Text("ObjName", 100)},
                 {"ID"},
                 {Unique({"ProgName"})},
                 {}});
    t.push_back({"Operations",
                 {Counter("ID"), Text("ProgName", 30), Text("OpName", 60)},
                 {"ID"},
                 {Unique({"ProgName"})},
                 {}});
    // The change history: a project without it opens and records no history.
    for (TableDef& table : t)
        if (QStringList{"Logs", "Objects", "Operations"}.contains(table.name)) table.mayBeAbsent = true;

    // Fields of the data-fund export dialog, one row per stored key (control name or
    // grid cell key) with its value.
    t.push_back({"FdFields", {Text("Field", 64), Text("Value", 255)}, {"Field"}, {}, {}});

    return t;
}

}  // namespace velm::schema
