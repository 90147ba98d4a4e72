/*
 * Builds the declarations of the agricultural valuation datasets: the soil and coefficient
 * reference tables, the soil register, the soils of a land use, the agro sub-zones, crop prices
 * and cost tables. Each helper in the anonymous namespace returns one DataSetDecl, made with F,
 * RowNo, Table and Query. AgroDataSetDecls collects them into one vector. The order of that vector
 * does not matter, because build() in DataModuleComponents.cpp reorders every declaration by name.
 * Long runs of similar columns are generated in loops, which give each field a name and caption
 * after F creates it unnamed.
 */
#include "DataModuleDecl.h"

namespace velm::decl {

namespace {
// Captions of the crop columns VP1..VP14 of adsZorPochvy, by crop number minus one. These are the
// same crops as kCropCaptions, but without the "||" separators.
const char* const kCropNames[14] = {"Пшеница озимая", "Ячмень", "Пшеница яровая", "Рожь", "Картофель",
                                    "Многолетние травы", "Однолетние травы", "Кукуруза на силос",
                                    "Кукуруза на зерно", "Лен-долгунец", "Сахарная свекла", "Подсолнечник",
                                    "Соя", "Чистый пар"};

// The soils of one land use, joined to their register entry (code, description, clay share), their
// cost set and the land use's name and KLADR code. Fields come in this order: the fixed ones, then
// VP1..VP14, then VY1..VY20, then the land-use columns. Cost is computed in the SQL as SCCost * 1,
// so it is a column of its own next to the read-only SCCost.
DataSetDecl zorPochvyList() {
    std::vector<FieldDecl> f = {
        RowNo(),
        F("ZorID", FT::Integer, 0, "Название землепользования", 0, FF_Hidden),
        F("RegPochvaID", FT::Integer, 0, "Код почвы", 0, FF_Hidden),
        F("AgroZoneNo", FT::Byte, 0, "Агропод-||зона", 10),
        F("Code", FT::Text, 14, "Код почвы", 10),
        F("Description", FT::Text, 255, "Описание почвы"),
        F("PercentGl", FT::SmallInt, 0, "Содержание||глины (%)", 0, FF_None, QStringLiteral("0.##;-0.##;#")),
        F("Area", FT::Double, 0, "Площадь||га", 10, FF_None, QStringLiteral("0.00####;-0.00####;#"),
          QStringLiteral("+#########.######")),
        F("CalcPrigodn", FT::SmallInt, 0, "Пригодность||(расчетная)", 0, FF_ReadOnly),
        F("SCCost", FT::Currency, 0, "УПКСЗ||(руб./га)", 0, FF_ReadOnly, kSC),
        F("Cost", FT::Double, 0, "УПЗР||(руб./га)", 0, FF_None, kSC),
        F("ZOR", FT::Byte, 0, "ЗОР", 0, FF_None, QStringLiteral("#")),
        F("ZatratyID", FT::Integer, 0, ""),
        F("ZatratyName", FT::Text, 50, "Название затрат", 1),
    };
    // One Double column per crop, named from the loop index. For example, i = 0 gives VP1 "Пшеница
    // озимая" and i = 13 gives VP14 "Чистый пар". The zero section "#" of the format shows a zero
    // as blank.
    for (int i = 0; i < 14; ++i) {
        FieldDecl vp = F("", FT::Double, 0, kCropNames[i], 0, FF_None, QStringLiteral("0.##;-0.##;#"));
        vp.name = QStringLiteral("VP%1").arg(i + 1);
        f.push_back(vp);
    }
    // Twenty byte columns VY1..VY20 whose caption is just their number. They have tag 0, so import
    // does not offer them.
    for (int i = 1; i <= 20; ++i) {
        FieldDecl vy = F("", FT::Byte, 0, "", 0, FF_LeftAligned);
        vy.name = QStringLiteral("VY%1").arg(i);
        vy.caption = QString::number(i);
        f.push_back(vy);
    }
    f.push_back(F("ZorsName", FT::Text, 255, "Название||землепользования", 10));
    // Not read from the SQL; the dataset's calc handler fills it.
    f.push_back(F("KLADRAddress", FT::Text, 150, "Район по КЛАДР", 0, FF_Calculated));
    f.push_back(F("KLADR", FT::Text, 20, "КЛАДР района,||городского||округа", 10));
    return Query("adsZorPochvy",
        "SELECT ZorPochvy.*, Zors.Name AS ZorsName, Zors.KLADR, Zatraty.Name AS ZatratyName, RegPochvy.Code, "
        "RegPochvy.Description, RegPochvy.PercentGl, RegPochvy.ZI, (ZorPochvy.SCCost * 1) AS Cost\n"
        "FROM ((ZorPochvy LEFT JOIN RegPochvy ON ZorPochvy.RegPochvaID = RegPochvy.ID) LEFT JOIN Zatraty ON "
        "ZorPochvy.ZatratyID = Zatraty.ID)\n"
        "LEFT JOIN Zors ON ZorPochvy.ZorID = Zors.ID\n"
        "WHERE ZorID = 0\n"
        "ORDER BY RegPochvy.Code",
        true, "dsZorPochvy", f);
}

// The soil register with the names of its type, lithology, suitability and six additional
// attributes. PriznakiDop is joined six times under the aliases PriznakiDop..PriznakiDop6, one per
// PriznID1..PriznID6. This way each attribute code gets its own PriznNName column.
DataSetDecl regPochvyList() {
    const QString hash = QStringLiteral("#");
    std::vector<FieldDecl> f = {
        RowNo(),
        F("ID", FT::Auto, 0, "", 0, FF_ReadOnly),
        F("Code", FT::Text, 14, "Код почвы", 10),
        F("Description", FT::Text, 255, "Описание почвы", 1),
        F("PochvaID", FT::SmallInt, 0, "Код типа почвы", 10, FF_None, hash),
        F("PochvaName", FT::Text, 100, "Тип почвы"),
        F("LitologyID", FT::SmallInt, 0, "Код литологичес-||кого строения", 10, FF_None, hash),
        F("LitologyName", FT::Text, 255, "Литологическое строение"),
        F("PriznakPrigodnID", FT::SmallInt, 0, "Код пригодности", 1, FF_None, hash),
        F("PriznakPrigodnName", FT::Text, 70, "Пригодность"),
    };
    // The code columns PriznID1..PriznID6 carry tag 1, so import offers them. The matching name
    // columns, built next, carry tag 0. The names made here must match the RegPochvy columns
    // PriznID1..6 that the joins use.
    for (int i = 1; i <= 6; ++i) {
        FieldDecl id = F("", FT::SmallInt, 0, "", 1, FF_None, hash);
        id.name = QStringLiteral("PriznID%1").arg(i);
        id.caption = QStringLiteral("Код дополнитель-||ного признака %1").arg(i);
        f.push_back(id);
    }
    // The names Prizn1Name..Prizn6Name must match the aliases of the SELECT list, or the declared
    // fields find no column.
    for (int i = 1; i <= 6; ++i) {
        FieldDecl nm = F("", FT::Text, 100, "");
        nm.name = QStringLiteral("Prizn%1Name").arg(i);
        nm.caption = QStringLiteral("Дополнительный||признак %1").arg(i);
        f.push_back(nm);
    }
    f.push_back(F("PercentG", FT::Double, 0, "Содержание гумуса||(%)", 1, FF_None, QStringLiteral("0.#;-0.#;#"), QStringLiteral("+#.#")));
    f.push_back(F("HeightG", FT::SmallInt, 0, "Мощность гумусо-||вого горизонта (см)", 1, FF_None, hash, QStringLiteral("+###")));
    f.push_back(F("PercentGl", FT::SmallInt, 0, "Содержание||глины (%)", 1, FF_None, hash, QStringLiteral("+##")));
    f.push_back(F("ZI", FT::Currency, 0, "Затраты на||известкование||руб./га", 1, FF_None, {}, QStringLiteral("+######.##")));
    f.push_back(F("ZO", FT::Currency, 0, "Затраты на||эксплуатацию||осушительных||систем (руб./га)", 1, FF_None, {},
                  QStringLiteral("+######.##")));
    return Query("adsRegPochvy",
        "SELECT RegPochvy.*, Pochvy.Name AS PochvaName, Litology.Stroenie AS LitologyName, PriznakiPrigodn.Priznak AS "
        "PriznakPrigodnName,\n"
        "PriznakiDop.Priznak AS Prizn1Name, PriznakiDop2.Priznak AS Prizn2Name, PriznakiDop3.Priznak AS Prizn3Name, "
        "PriznakiDop4.Priznak AS Prizn4Name, \n"
        "PriznakiDop5.Priznak AS Prizn5Name, PriznakiDop6.Priznak AS Prizn6Name\n"
        "FROM ((((((((RegPochvy LEFT JOIN Pochvy ON RegPochvy.PochvaID = Pochvy.ID) LEFT JOIN Litology ON "
        "RegPochvy.LitologyID = Litology.ID) \n"
        "LEFT JOIN PriznakiPrigodn ON RegPochvy.PriznakPrigodnID = PriznakiPrigodn.ID) LEFT JOIN PriznakiDop ON "
        "RegPochvy.PriznID1 = PriznakiDop.ID)\n"
        "LEFT JOIN PriznakiDop AS PriznakiDop2 ON RegPochvy.PriznID2 = PriznakiDop2.ID) LEFT JOIN PriznakiDop AS "
        "PriznakiDop3 ON RegPochvy.PriznID3 = PriznakiDop3.ID)\n"
        "LEFT JOIN PriznakiDop AS PriznakiDop4 ON RegPochvy.PriznID4 = PriznakiDop4.ID) LEFT JOIN PriznakiDop AS "
        "PriznakiDop5 ON RegPochvy.PriznID5 = PriznakiDop5.ID)\n"
        "LEFT JOIN PriznakiDop AS PriznakiDop6 ON RegPochvy.PriznID6 = PriznakiDop6.ID\n"
        "ORDER BY Code",
        true, "dsRegPochvy", f);
}


// Crop captions of the sub-zone columns VK and VP, by crop number.
const char* const kCropCaptions[14] = {"Пшеница||озимая", "Ячмень", "Пшеница||яровая", "Рожь", "Картофель",
                                       "Многолетние||травы", "Однолетние||травы", "Кукуруза||на силос",
                                       "Кукуруза||на зерно", "Лен-долгунец", "Сахарная||свекла", "Подсолнечник",
                                       "Соя", "Чистый пар"};

// Makes a field named by prefix and number, with size 0, tag 0 and no flags. For example,
// Numbered("VK", 5, ...) gives "VK5".
FieldDecl Numbered(const char* prefix, int n, FT type, const QString& caption, const QString& display = {},
                   const QString& edit = {}) {
    FieldDecl f = F("", type, 0, "", 0, FF_None, display, edit);
    f.name = QString::fromLatin1(prefix) + QString::number(n);
    f.caption = caption;
    return f;
}

// The crops table, ordered by ID and bound to dsVegetables. Format g shows two decimals and leaves
// zero blank.
DataSetDecl vegetablesTable() {
    DataSetDecl d = Table("adtVegetables", "Vegetables", "ID", true, "dsVegetables");
    const QString g = QStringLiteral("0.00;-0.00;#");
    d.fields = {F("Name", FT::Text, 50, "Оценочная культура"),
                F("G8", FT::Double, 0, "в основной продукции (зерно||корнеплоды, сено и т.д.)", 0, FF_None, g),
                F("G9", FT::Double, 0, "в побочной продукции||(солома, листья и т.д.)", 0, FF_None, g),
                F("G10", FT::Double, 0, "в поверхностных остатках||(стерня, растительный опад)", 0, FF_None, g),
                F("G11", FT::Double, 0, "в корнях", 0, FF_None, g),
                F("G17", FT::Double, 0, "Коэффициент относительного||содержания азота в фитомассе без азота||минеральных удобрений", 0, FF_None, g),
                F("G20", FT::Double, 0, "коэффициент использования||растениями азота из расти-||тельных остатков", 0, FF_None, g),
                F("G22", FT::Double, 0, "%", 0, FF_None, g),
                F("G25", FT::Double, 0, "коэффициент", 0, FF_None, g),
                F("G31", FT::Double, 0, "коэффициент гумификации||растительных остатков", 0, FF_None, g)};
    return d;
}

// The agro sub-zones, ordered by their number No. Besides the fixed factors, the table has
// VK5..VK13 and VP1..VP14 per-crop columns.
DataSetDecl agroZonesTable() {
    DataSetDecl d = Table("adtAgroZones", "AgroZones", "No", true, "dsAgroZones");
    const QString share = QStringLiteral("0.##;-0.##;#");
    d.fields = {F("No", FT::SmallInt, 0, "№||агро-||подзоны"),
                F("AP", FT::Double, 0, "Агро-||клима-||тический||потенциал", 0, FF_None, QStringLiteral("0.#;-0.#;#")),
                F("G1T", FT::Double, 0, "Гумус из||1 тонны||навоза", 0, FF_None, share),
                F("MGP", FT::Double, 0, "Минера-||лизация||гумуса", 0, FF_None, share),
                F("Cena1T", FT::Currency, 0, "Цена||1 тонны||навоза", 0, FF_None, share)};
    // VK exists only for crops 5 to 13. n indexes kCropCaptions at n - 1, so VK5 is "Картофель"
    // and VK13 is "Соя". VP below covers all 14 crops. Any n outside 1..14 would read past the
    // array.
    for (int n = 5; n <= 13; ++n)
        d.fields.push_back(Numbered("VK", n, FT::Double, QString::fromUtf8(kCropCaptions[n - 1]), share));
    for (int n = 1; n <= 14; ++n)
        d.fields.push_back(Numbered("VP", n, FT::Double, QString::fromUtf8(kCropCaptions[n - 1]), share));
    return d;
}

// Crop prices per sub-zone, ordered by AgroZoneNo then VegetableID. Tag 10 marks AgroZoneNo and
// VegetableName as required on import.
DataSetDecl vegetableCostsTable() {
    DataSetDecl d = Table("adtVegetableCosts", "VegetableCosts", "AgroZoneNo;VegetableID", true, "dsVegetableCosts");
    const QString price = QStringLiteral("0.##;-0.##;#");
    // A lookup field: it shows Name from Vegetables for the row whose ID equals this row's
    // VegetableID. It has no column of its own in VegetableCosts.
    FieldDecl name = F("VegetableName", FT::Text, 50, "Сельскохозяйственная||культура", 10, FF_Lookup);
    name.keyField = QStringLiteral("VegetableID");
    name.lookupTable = QStringLiteral("Vegetables");
    name.lookupKey = QStringLiteral("ID");
    name.lookupResult = QStringLiteral("Name");
    d.fields = {RowNo(),
                F("AgroZoneNo", FT::SmallInt, 0, "Агрозона", 10),
                name,
                F("CenaV", FT::Currency, 0, "Цена на продук-||цию сельско-||хозяйственной||культуры||(руб./ц)", 1, FF_None, price),
                F("SourceV", FT::Text, 100, "Источник информации||(цена на культуру)", 1),
                F("CenaS", FT::Currency, 0, "Цена на семена||сельскохозяй-||ственной||культуры||(руб./ц)", 1, FF_None, price),
                F("SourceS", FT::Text, 100, "Источник информации||(цена на семена)", 1)};
    return d;
}

// Cost sets: a name and 16 fixed (ZV1..ZV16) and 16 variable (ZU1..ZU16) cost columns, presented
// in table order because the order is empty. Every ZV column has the caption "Пост." and every ZU
// column has "Перем.", so only position and name tell them apart.
DataSetDecl zatratyTable() {
    DataSetDecl d = Table("adtZatraty", "Zatraty", "", true, "dsZatraty");
    const QString cost = QStringLiteral("0.00;-0.00;#"), edit = QStringLiteral("+######.##");
    d.fields = {RowNo(), F("Name", FT::Text, 100, "Название затрат")};
    for (int n = 1; n <= 16; ++n) d.fields.push_back(Numbered("ZV", n, FT::Currency, QStringLiteral("Пост."), cost, edit));
    for (int n = 1; n <= 16; ++n) d.fields.push_back(Numbered("ZU", n, FT::Currency, QStringLiteral("Перем."), cost, edit));
    return d;
}

}  // namespace

// The reference and input tables of the agricultural valuation.
std::vector<DataSetDecl> AgroDataSetDecls() {
    // Tables given only a dataset and table name take the defaults of Table for order, the flag
    // and the data source. Only the entries that name a data source get one that grids can bind
    // to.
    std::vector<DataSetDecl> all;
    all.push_back(Table("adtPochvy", "Pochvy", "Name", true));
    all.push_back(Table("adtLitology", "Litology"));
    all.push_back(Table("adtPriznakiMeliorat", "PriznakiMeliorat"));
    all.push_back(Table("adtPriznakiPrigodn", "PriznakiPrigodn"));
    all.push_back(Table("adtPriznakiDop", "PriznakiDop", "ID"));
    all.push_back(Table("adtKoefK1", "KoefK1"));
    all.push_back(Table("adtKoefK2", "KoefK2", "HeightG"));
    all.push_back(Table("adtKoefK3", "KoefK3", "PercentGl"));
    all.push_back(vegetablesTable());
    all.push_back(agroZonesTable());
    all.push_back(vegetableCostsTable());
    all.push_back(Table("adtUravnenia", "Uravnenia", "VegetableID;Ymin"));
    all.push_back(Table("adtMSostav", "MSostav", "ID"));
    all.push_back(Table("adtPriceCosts", "PriceCosts", "", true, "dsPriceCosts"));
    {
        // The land uses, presented with their calculated KLADR district address and the correction
        // used in the calculation.
        DataSetDecl d = Query("adqZors", "SELECT *\nFROM Zors WHERE ID = 0", true, "dsZors",
                              {RowNo(), F("ID", FT::Auto, 0, ""), F("Name", FT::Text, 255, "Название"), F("KLADR", FT::Text, 20, ""),
                               F("KLADRAddress", FT::Text, 100, "Район по КЛАДР", 0, FF_Calculated),
                               F("CalcCor", FT::Text, 40, "Коррекция для расчета")});
        all.push_back(d);
    }
    all.push_back(zorPochvyList());
    {
        // All columns of ZorPochvy, Zatraty and RegPochvy for the soils of one land use, in soil
        // code order.
        DataSetDecl d = Query("adsCalcPochvy",
                              "SELECT ZorPochvy.*, Zatraty.*, RegPochvy.* \n"
                              "FROM (ZorPochvy LEFT JOIN RegPochvy ON ZorPochvy.RegPochvaID=RegPochvy.ID) \n"
                              "LEFT JOIN Zatraty ON ZorPochvy.ZatratyID=Zatraty.ID \n"
                              "WHERE ZorID = 0\n"
                              "ORDER BY Code",
                              true, "dsCalcPochvy",
                              {RowNo(), F("Code", FT::Text, 14, "Код почвы"), F("Description", FT::Text, 255, "Описание почвы")});
        // With allColumns set, every column of the result is shown. The declared Code and
        // Description fields then only give their captions, and RowNo adds the row number.
        d.allColumns = true;
        all.push_back(d);
    }
    all.push_back(Table("adtKoefK11", "KoefK11", "PercentG"));
    all.push_back(Table("adtKoefK5", "KoefK5", "VegetableID"));
    all.push_back(Table("adtKoefK6", "KoefK6", "PochvaID;PriznakDopID"));
    // One row per T5 table: the dataset name, the table name and its ";"-separated order, where
    // empty means no order. There are 16 entries; T5_4_5_6 is a single table.
    const char* t5[][3] = {{"adtT5_1", "T5_1", ""}, {"adtT5_2", "T5_2", ""}, {"adtT5_3", "T5_3", "PriznakDopID"},
                           {"adtT5_4_5_6", "T5_4_5_6", ""}, {"adtT5_7", "T5_7", "PochvaID;LitologyID"},
                           {"adtT5_8", "T5_8", "PochvaID"}, {"adtT5_9", "T5_9", "VegetableID;PriznakDopID"},
                           {"adtT5_10", "T5_10", "LitologyID;HeightGMin"}, {"adtT5_11", "T5_11", "PriznakDopID;PriznakMelioratID"},
                           {"adtT5_12", "T5_12", "LitologyID"}, {"adtT5_13", "T5_13", "VegetableID;PriznakDopID"},
                           {"adtT5_14", "T5_14", "PochvaID"}, {"adtT5_15", "T5_15", "PochvaID;LitologyID"},
                           {"adtT5_16", "T5_16", "PriznakDopID"}, {"adtT5_17", "T5_17", "PochvaID;LitologyID"},
                           {"adtT5_18", "T5_18", "PochvaID"}};
    // The tables are appended in the row order of t5.
    for (const auto& t : t5) all.push_back(Table(t[0], t[1], t[2]));
    all.push_back(zatratyTable());
    all.push_back(regPochvyList());
    return all;
}

}  // namespace velm::decl
