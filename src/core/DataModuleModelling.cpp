/*
 * Declares the datasets of type-3 statistical modelling: factors, groups, the ranges of each
 * group's factors, the qualitative values of factors, the type-3 document table and the analogs
 * list. The three GroupFactors queries share the :gID parameter. Rows with Derive 0 feed
 * adsNewFactors and adsNewRanges. adsGroupFactors shows the rows with nonzero Derive, and
 * GroupWhereClause reads its Break, FactorID, MaxValue and ID. adtFQValues holds the FValue and
 * FCode pairs that the qualitative lookups filter by FactorID.
 */
#include "DataModuleDecl.h"

namespace velm::decl {

namespace {
DataSetDecl factorsTable() {
    // Factors is logged and ordered by name, then ID. Its Numeric and DataSource columns decide,
    // in factorColumn, whether a factor reads a Type3 column or a Parcels column.
    DataSetDecl d = Table("adtFactors", "Factors", "Name;ID", true, "dsFactors");
    d.fields = {RowNo(),
                F("Name", FT::Text, 255, "Название фактора стоимости", 10),
                F("Numeric", FT::Boolean, 0, "Количественный||фактор", 1),
                F("DataSource", FT::Text, 40, "Источник||информации", 1),
                F("EdIzm", FT::Text, 50, "Единица||измерения", 1),
                F("Standart", FT::Integer, 0, "Задейст-||вовать", 0, FF_Hidden),
                F("Modeling", FT::Boolean, 0, "Для||модели", 1)};
    return d;
}

DataSetDecl parcels3StTable() {
    DataSetDecl d = Table("adtParcels3St", "Parcels3St", "", true, "dsParcels3St");
    // This table is not opened with the database, and neither is the analogs list.
    d.openedWithDatabase = false;
    d.fields = {F("Area", FT::Double, 0, "", 0, FF_None, kArea),
                F("MarketCost", FT::Currency, 0, "Стоимость||(руб.)", 0, FF_None, kSC),
                F("DocDate", FT::DateTime, 0, "Дата документа"),
                F("DocNo", FT::Text, 50, "Номер документа"),
                F("AppraisersFIO", FT::Text, 255, "Фамилия, имя, отчество"),
                F("AppraisersAddr", FT::Text, 255, "Адрес"),
                F("File", FT::Text, 255, "Путь к файлу"),
                F("FileName", FT::Text, 255, "Имя файла")};
    return d;
}

// The query selects every Analogs column. The declared fields add RowNo as a calculated column and
// give Area and Cost the area edit format.
DataSetDecl analogsList() {
    DataSetDecl d = Query("adsAnalogs", "SELECT Analogs.* FROM Analogs", true, "dsAnalogs",
                          {F("ID", FT::Auto, 0, "", 0, FF_Hidden), RowNo(),
                           F("Exclude", FT::Boolean, 0, "Исклю-||чение", 1),
                           F("Name", FT::Text, 60, "Наименование", 10),
                           F("CadastralNo", FT::Text, 40, "Кадастровый номер", 1),
                           F("Area", FT::Double, 0, "Площадь||участка||(м2)", 1, FF_None, {}, kAreaEdit),
                           F("Source", FT::Text, 255, "Источник информации", 1),
                           F("PromoText", FT::Text, 255, "Текст объявления", 1),
                           F("SCCost", FT::Double, 0, "Удельная||стоимость||(руб./м2)", 1),
                           F("Cost", FT::Double, 0, "Стоимость||(руб.)", 1, FF_None, {}, kAreaEdit),
                           F("Category", FT::SmallInt, 0, "Категория", 1),
                           F("Elaboration", FT::Text, 255, "Местоположение||(свободное описание)", 1)});
    // Index 2 is Exclude (after ID and RowNo), and its boolean is shown as Да or Нет. Reordering
    // the list above would move this format onto another field.
    d.fields[2].displayFormat = QStringLiteral("Да;Нет");
    d.openedWithDatabase = false;
    return d;
}

}  // namespace

// The tables of the statistical modelling of calculation type 3.
std::vector<DataSetDecl> ModellingDataSetDecls() {
    std::vector<DataSetDecl> all;
    all.push_back(factorsTable());
    all.push_back(Table("adtGroups3", "Groups3", "", true, "dsGroups3"));
    {
        // Takes the rows of grouping :gID with Derive 0 and joins each factor's name from Factors.
        // DISTINCT merges rows that agree on group, factor, Break and name. The LEFT JOIN keeps a
        // row whose factor row is missing.
        DataSetDecl d = Query("adsNewFactors",
                              "SELECT DISTINCT GroupFactors.GroupID, GroupFactors.FactorID, GroupFactors.Break, Factors.Name\n"
                              "FROM GroupFactors LEFT JOIN Factors ON GroupFactors.FactorID = Factors.ID\n"
                              "WHERE GroupID = :gID AND Derive = 0\n"
                              "ORDER BY Factors.Name",
                              true, "dsNewFactors",
                              {F("GroupID", FT::Integer, 0, ""), F("FactorID", FT::Integer, 0, ""),
                               F("Break", FT::Boolean, 0, "", 0, FF_Hidden), F("Name", FT::Text, 100, "Название фактора")});
        // The listed parameter names the :gID placeholder of the SQL.
        d.parameters = {QStringLiteral("gID")};
        d.order = QStringLiteral("Name");
        all.push_back(d);
    }
    {
        // Lists the ranges of one factor in one grouping, given as :gID and :fID, among rows with
        // Derive 0, ascending by MinValue. Unlike the other GroupFactors queries, it is not
        // logged.
        DataSetDecl d = Query("adsNewRanges",
                              "SELECT *\nFROM GroupFactors\nWHERE GroupID = :gID AND FactorID = :fID AND Derive = 0\n"
                              "ORDER BY MinValue",
                              false, "dsNewRanges",
                              {F("ID", FT::Auto, 0, ""), F("GroupID", FT::Integer, 0, ""),
                               F("FactorID", FT::Integer, 0, "", 0, FF_Hidden),
                               F("MinValue", FT::Double, 0, "Мин. значение", 0, FF_LeftAligned, QStringLiteral("0.##")),
                               F("MaxValue", FT::Double, 0, "Макс. значение", 0, FF_LeftAligned, QStringLiteral("0.##")),
                               F("GroupNo", FT::Integer, 0, "№ группы"), F("Derive", FT::Boolean, 0, "")});
        d.parameters = {QStringLiteral("gID"), QStringLiteral("fID")};
        d.order = QStringLiteral("MinValue");
        all.push_back(d);
    }
    {
        // Factors.Modeling is renamed ForModeling so it does not clash with GroupFactors.Modeling,
        // which comes in with GroupFactors.*. FNo and the two coefficients are calculated fields,
        // not columns of the SQL.
        DataSetDecl d = Query("adsGroupFactors",
                              "SELECT GroupFactors.*, Factors.Name, Factors.Numeric, Factors.Modeling AS ForModeling\n"
                              "FROM GroupFactors LEFT JOIN Factors ON GroupFactors.FactorID = Factors.ID\n"
                              "WHERE GroupID = :gID AND Derive <> 0\n"
                              "ORDER BY Factors.Name",
                              true, "dsGroupFactors",
                              {F("ID", FT::Auto, 0, "", 0, FF_Hidden), F("GroupID", FT::Integer, 0, "", 0, FF_Hidden),
                               F("FactorID", FT::Integer, 0, " ", 0, FF_Hidden), F("Modeling", FT::Boolean, 0, " ", 0, FF_Hidden),
                               F("GroupNo", FT::Integer, 0, "", 0, FF_Hidden), F("Derive", FT::Boolean, 0, "", 0, FF_Hidden),
                               F("Break", FT::Boolean, 0, "", 0, FF_Hidden), F("Numeric", FT::Boolean, 0, "", 0, FF_Hidden),
                               F("ForModeling", FT::Boolean, 0, "", 0, FF_Hidden),
                               F("FNo", FT::Text, 20, "Код", 0, FF_Calculated),
                               F("Name", FT::Text, 100, "Название фактора"),
                               F("MinValue", FT::Double, 0, "Мин. значение", 0, FF_None, QStringLiteral("0.##")),
                               F("MaxValue", FT::Double, 0, "Макс. значение", 0, FF_None, QStringLiteral("0.##")),
                               F("KoefKorel", FT::Double, 0, "Коэффициент корреляции", 0, FF_Calculated, QStringLiteral("0.0000")),
                               F("KoefZnach", FT::Double, 0, "Коэффициент значимости", 0, FF_Calculated, QStringLiteral("0.0000"))});
        d.parameters = {QStringLiteral("gID")};
        // GroupWhereClause ORs only consecutive rows of one factor, so the order this dataset
        // presents must keep each factor's rows together.
        d.order = QStringLiteral("FactorID");
        all.push_back(d);
    }
    {
        // Ordered by value text, then code. QualitativeValueText and QualitativeValueCode filter
        // this table on FactorID and take the first match in this order.
        DataSetDecl d = Table("adtFQValues", "FQValues", "FValue;FCode", false, "dsFQValues");
        d.fields = {F("FactorID", FT::Integer, 0, "", 0, FF_Hidden), F("FValue", FT::Text, 255, "Значение"),
                    F("FCode", FT::Integer, 0, "Код")};
        all.push_back(d);
    }
    all.push_back(parcels3StTable());
    all.push_back(analogsList());
    return all;
}

}  // namespace velm::decl
