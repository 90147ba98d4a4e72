/*
 * Declares the plot lists of the calculation types and the reference tables beside them. Each type
 * list starts from typeListFields: a row number, the plot identity and area columns, then the
 * thirteen columns of valueColumns, then the list's own fields. marketList builds the lists of
 * types 2, 4, 5, 6 and 7 from one SQL template, and adjusts flags, tags and formats per type with
 * findField, setTag and addFlags. Types 1 and 3 and the all-plots list carry their own SQL.
 * RegisterDataSetDecls returns all of them together with the CadastrToKLADR, Segments and MejCosts
 * tables.
 */
#include "DataModuleDecl.h"

namespace velm::decl {

namespace {
// The value columns every register list computes (the same captions in all of them).
std::vector<FieldDecl> valueColumns() {
    // Every value column is displayed with kSC, and only CurSCCost is read-only. The SQL of each
    // list fills several of these from one Parcels column: in the market lists, for example, Cost
    // appears as Cost2, ServitutCost, TotalCost and ServitutCost2.
    return {
        F("CurSCCost", FT::Double, 0, "УПКС||действующий||(руб./м2)", 0, FF_ReadOnly, kSC),
        F("CurCost", FT::Double, 0, "КС||действующая||(руб.)", 0, FF_None, kSC),
        F("AvSCCost", FT::Double, 0, "Средний УПКС||по районам||(руб./м2)", 0, FF_None, kSC),
        F("SCCost2", FT::Double, 0, "УПКС||(руб./м2)", 0, FF_None, kSC),
        F("Cost2", FT::Double, 0, "КС||(руб.)", 0, FF_None, kSC),
        F("Servitut", FT::Double, 0, "Поправка||(руб.)", 0, FF_None, kSC),
        F("ServitutPercent", FT::Double, 0, "Поправка||(%)", 0, FF_None, kSC),
        F("ServitutCost", FT::Double, 0, "КС с учетом||поправки||(руб.)", 0, FF_None, kSC),
        F("ServitutSCCost", FT::Double, 0, "УПКС с учетом||поправки||(руб./м2)", 0, FF_None, kSC),
        F("TotalCost", FT::Double, 0, "Итоговая КС||(руб.)", 0, FF_None, kSC),
        F("TotalSCCost", FT::Double, 0, "Итоговый УПКС||(руб./м2)", 0, FF_None, kSC),
        F("ServitutCost2", FT::Double, 0, "Коррекция КС||с учетом средних||(руб.)", 0, FF_None, kSC),
        F("ServitutSCCost2", FT::Double, 0, "Коррекция УПКС||с учетом средних||(руб./м2)", 0, FF_None, kSC),
    };
}

// The fields every calculation-type list declares; `own` fields come after the shared ones.
std::vector<FieldDecl> typeListFields(bool areaOfPlot, std::vector<FieldDecl> own) {
    // areaOfPlot picks between the two Area captions; only types 1 and 3 pass true.
    std::vector<FieldDecl> f = {
        RowNo(),
        F("ParcelID", FT::Integer, 0, "", 0, FF_Hidden),
        F("CadastralNo", FT::Text, 40, "Кадастровый номер", 10),
        F("CadastralNo2", FT::Text, 40, "Кадастровый номер"),
        F("Area", FT::Double, 0, areaOfPlot ? "Площадь||участка||(м2)" : "Площадь||(м2)", 0, FF_None, kArea),
        F("SegmentNo", FT::Integer, 0, "Номер||сегмента"),
        F("CodeCalcVRI", FT::Text, 10, "Код||расчета||вида исп."),
    };
    // Appending in this order puts the value columns between the seven shared fields and the
    // list's own fields, so every list shows them at the same position.
    for (auto& v : valueColumns()) f.push_back(v);
    for (auto& o : own) f.push_back(o);
    return f;
}

// These document fields are used by types 2 and 4, and each one is tagged 1.
std::vector<FieldDecl> documentFields() {
    return {
        F("DocNo", FT::Text, 50, "Номер документа", 1),
        F("DocDate", FT::DateTime, 0, "Дата документа", 1),
        F("AppraisersFIO", FT::Text, 255, "Фамилия, имя, отчество", 1),
        F("AppraisersAddr", FT::Text, 255, "Адрес", 1),
        F("File", FT::Text, 255, "Путь к файлу", 1),
        F("FileName", FT::Text, 255, "Имя файла", 1),
    };
}

// The SELECT list shared by the type 2, 4, 5, 6 and 7 lists.
QString marketTypeSql(int type) {
    // For type 5 this gives Type5.* and FROM Type5 LEFT JOIN Parcels ON Type5.ParcelID=Parcels.ID.
    // SegmentNo and CodeCalcVRI are the constants 1 and an empty string.
    const QString t = QStringLiteral("Type%1").arg(type);
    // As declared, the WHERE keeps only rows joined to a Parcels row with ID 0. The type 1 and 3
    // lists place a similar condition on ParcelID.
    return QStringLiteral(
               "SELECT %1.*, Parcels.CadastralNo, Parcels.CadastralNo2, 1 AS SegmentNo, '' AS CodeCalcVRI, Parcels.Area, "
               "Parcels.CurCost, Parcels.CurCost AS CurSCCost, Parcels.Cost AS Cost2, Parcels.SCCost AS SCCost2, "
               "Parcels.Servitut, Parcels.ServitutPercent, Parcels.Cost AS ServitutCost, Parcels.SCCost AS ServitutSCCost, "
               "Parcels.Cost AS TotalCost, Parcels.SCCost AS TotalSCCost,\n"
               "Parcels.AvSCCost, Parcels.Cost AS ServitutCost2, Parcels.SCCost AS ServitutSCCost2\n"
               "FROM %1 LEFT JOIN Parcels ON %1.ParcelID=Parcels.ID\n"
               "WHERE Parcels.ID = 0\n"
               "ORDER BY Parcels.CadastralNo")
        .arg(t);
}

DataSetDecl parcelsList() {
    // Takes the plots with ID above 0. CurSCCost is computed as CurCost divided by Area, and the
    // VRI name and code columns are selected as empty strings. KLADRAddress is a calculated field
    // that does not appear in the SQL, and CadastralNo2 is required and tagged 10.
    DataSetDecl d = Query("adsParcels",
        "SELECT Parcels.ID, Parcels.CadastralNo, Parcels.CadastralNo2, Parcels.CadastralBlock, Parcels.SegmentID, "
        "Parcels.Category, Parcels.Name, Parcels.Utilization, Parcels.RazrIsp, Parcels.RazrIspDoc, Parcels.Right, "
        "Parcels.DateRecord, Parcels.Elaboration, Parcels.Area, Parcels.InnerArea, Parcels.KLADR, '' AS CodeCalcVRI, "
        "'' AS CodeCalcVRI2, '' AS NameVRI, '' AS CodeVRI, '' AS CodeVRI2, Parcels.CurCost, \n"
        "Parcels.CurCost/Parcels.Area AS CurSCCost,\n"
        "Parcels.SCCost AS SCCost2, Parcels.Cost AS Cost2, \n"
        "Parcels.CalcNo, Parcels.Address, Parcels.Other, 1 AS SegmentNo, Parcels.InnerCadastralNos, Parcels.InnerNames, "
        "Parcels.InnerDests, Parcels.Servitut, Parcels.ServitutPercent, Parcels.ServitutNote, Parcels.Cost AS ServitutCost, "
        "Parcels.SCCost AS ServitutSCCost, Parcels.Cost AS TotalCost, Parcels.SCCost AS TotalSCCost, \n"
        "Parcels.NameSOD, Parcels.Encumbrances, Parcels.AvSCCost, Parcels.Cost AS ServitutCost2, "
        "Parcels.SCCost AS ServitutSCCost2\n"
        "FROM Parcels\n"
        "WHERE ID > 0",
        true, "dsParcels",
        {
            F("ID", FT::Integer, 0, "", 0, FF_Hidden),
            RowNo(),
            F("CadastralNo", FT::Text, 40, "Кадастровый номер"),
            F("CadastralNo2", FT::Text, 40, "Кадастровый номер", 10, FF_Required),
            F("CadastralBlock", FT::Text, 40, "Кадастровый||квартал", 1),
            F("KLADRAddress", FT::Text, 150, "Район по КЛАДР", 0, FF_Calculated),
            F("KLADR", FT::Text, 20, "КЛАДР района,||городского||округа", 1),
            F("NameVRI", FT::Text, 160, "Наименование вида||использования"),
            F("CodeVRI", FT::Text, 10, "Код вида||использ.", 1),
            F("CodeCalcVRI", FT::Text, 10, "Код||расчета||вида исп.", 1),
            F("CalcNo", FT::Integer, 0, "Вид||расчета", 1),
            F("Area", FT::Double, 0, "Площадь ЗУ||(м2)", 1, FF_None, kArea, kAreaEdit),
            F("CurSCCost", FT::Double, 0, "УПКС||действующий||(руб./м2)", 0, FF_ReadOnly, kSC),
            F("CurCost", FT::Double, 0, "КС||действующая||(руб.)", 1, FF_ReadOnly, kSC),
            F("AvSCCost", FT::Double, 0, "Средний УПКС||по районам||(руб./м2)", 0, FF_None, kSC),
            F("SCCost2", FT::Double, 0, "УПКС||(руб./м2)", 0, FF_None, kSC),
            F("Cost2", FT::Double, 0, "КС||(руб.)", 0, FF_None, kSC),
            F("Name", FT::Text, 100, "Наименование", 1),
            F("Elaboration", FT::Text, 255, "Местоположение||(свободное описание)", 1),
            F("DateRecord", FT::DateTime, 0, "Дата учета", 1, FF_None, QStringLiteral("dd.mm.yyyy")),
            F("Utilization", FT::Text, 14, "Вид разрешенного||использования", 1),
            F("RazrIsp", FT::Text, 255, "Разрешенное использование||по справочнику", 1),
            F("RazrIspDoc", FT::Text, 255, "Разрешенное использование||по документу", 1),
            F("Right", FT::Text, 255, "Сведения||о правах", 1),
            F("Address", FT::Text, 255, "Адрес участка", 1),
            F("Other", FT::Text, 255, "Другое", 1),
            F("SegmentNo", FT::Integer, 0, "Номер||сегмента", 1),
            F("InnerArea", FT::Double, 0, "Площадь ОКС||(м2)", 1, FF_None, kArea, kAreaEdit),
            F("Servitut", FT::Double, 0, "Поправка||(руб.)", 1, FF_None, kSC),
            F("ServitutPercent", FT::Double, 0, "Поправка||(%)", 1, FF_None, kSC),
            F("ServitutNote", FT::Text, 255, "Описание поправки"),
            F("TotalCost", FT::Double, 0, "Итоговая КС||(руб.)", 0, FF_None, kSC),
            F("ServitutCost2", FT::Double, 0, "Коррекция КС||с учетом средних||(руб.)", 0, FF_None, kSC),
            F("TotalSCCost", FT::Double, 0, "Итоговый УПКС||(руб./м2)", 0, FF_None, kSC),
            F("ServitutSCCost2", FT::Double, 0, "Коррекция УПКС||с учетом средних||(руб./м2)", 0, FF_None, kSC),
            F("ServitutCost", FT::Double, 0, "КС с учетом||поправки||(руб.)", 0, FF_None, kSC),
            F("ServitutSCCost", FT::Double, 0, "УПКС с учетом||поправки||(руб./м2)", 0, FF_None, kSC),
            F("NameSOD", FT::Text, 100, "Примечание", 1),
            F("Encumbrances", FT::Text, 255, "Обременения", 1),
            F("Category", FT::SmallInt, 0, "Категория"),
            F("SegmentID", FT::Integer, 0, ""),
            F("InnerCadastralNos", FT::Memo, 0, "Кадастровые номера ОКС", 1, FF_MemoText),
            F("InnerNames", FT::Memo, 0, "Наименования ОКС", 1, FF_MemoText),
            F("InnerDests", FT::Memo, 0, "Назначения ОКС", 1, FF_MemoText),
        });
    // Not opened with the database, like the type 3 list.
    d.openedWithDatabase = false;
    return d;
}

DataSetDecl type1List() {
    // Type 1 adds land-user fields from Zors. Its ZorName carries tag 10, as CadastralNo does
    // among the shared fields.
    auto fields = typeListFields(true, {
        F("ZorID", FT::Integer, 0, "", 0, FF_Hidden),
        F("ZorName", FT::Text, 255, "Наименование||землепользования", 10),
        F("CalcCor", FT::Text, 40, "Коррекция для расчета", 1),
        F("KLADR", FT::Text, 20, "КЛАДР района,||городского||округа"),
        F("KLADRAddress", FT::Text, 150, "Район по КЛАДР", 0, FF_Calculated),
        F("Name", FT::Text, 100, "Наименование"),
        F("Elaboration", FT::Text, 255, "Местоположение"),
        F("DateRecord", FT::DateTime, 0, "Дата учета", 0, FF_None, QStringLiteral("dd.mm.yyyy")),
        F("RazrIsp", FT::Text, 255, "Разрешенное использование||по справочнику"),
        F("RazrIspDoc", FT::Text, 255, "Разрешенное использование||по документу"),
        F("Right", FT::Text, 255, "Сведения||о правах"),
    });
    // SCCost2 always comes from valueColumns, so the lookup finds it. Its type becomes Currency
    // here, as in the market lists.
    if (auto* f = findField(fields, "SCCost2")) f->type = FT::Currency;
    // Unlike the other lists, ServitutCost, ServitutSCCost, TotalCost and TotalSCCost all alias
    // Parcels.Servitut here. Zors is joined on ZorID for the land user's name and CalcCor, and
    // rows sort by CadastralNo2.
    return Query("adsType1",
        "SELECT Type1.*, Zors.[Name] AS ZorName, Zors.CalcCor, Parcels.CadastralNo, Parcels.CadastralNo2, Parcels.Name, "
        "Parcels.RazrIsp, Parcels.RazrIspDoc, Parcels.Right, Parcels.DateRecord, Parcels.Elaboration, 1 AS SegmentNo, "
        "'' AS CodeCalcVRI, Parcels.Area, Parcels.KLADR, Parcels.CurCost, Parcels.CurCost/Parcels.Area AS CurSCCost, "
        "Parcels.Cost AS Cost2, Parcels.SCCost AS SCCost2,\n"
        "Parcels.Servitut, Parcels.ServitutPercent, Parcels.Servitut AS ServitutCost, Parcels.Servitut AS ServitutSCCost, "
        "Parcels.Servitut AS TotalCost, Parcels.Servitut AS TotalSCCost,\n"
        "Parcels.AvSCCost, Parcels.Cost AS ServitutCost2, Parcels.SCCost AS ServitutSCCost2\n"
        "FROM (Type1 LEFT JOIN Parcels ON Type1.ParcelID=Parcels.ID) LEFT JOIN Zors ON Type1.ZorID = Zors.ID\n"
        "WHERE Type1.ParcelID = 0\n"
        "ORDER BY CadastralNo2\n",
        true, "dsType1", fields);
}

DataSetDecl marketList(int type, std::vector<FieldDecl> own) {
    // The market lists use the short Area caption.
    auto fields = typeListFields(false, std::move(own));
    // Dereferenced without a check, because typeListFields always adds SCCost2.
    findField(fields, "SCCost2")->type = FT::Currency;
    // Every market type tags the two adjustment columns 1 before the per-type changes below.
    setTag(fields, {"Servitut", "ServitutPercent"}, 1);
    switch (type) {
    // Types 2 and 4 lock the cadastral number, area and SCCost2, hide SCCost2 and tag Cost2. Only
    // type 2 gives Cost2 an edit format with four decimals.
    case 2:
    case 4:
        addFlags(fields, {"CadastralNo", "Area", "SCCost2"}, FF_ReadOnly);
        addFlags(fields, {"SCCost2"}, FF_Hidden);
        setTag(fields, {"Cost2"}, 1);
        if (type == 2) findField(fields, "Cost2")->editFormat = QStringLiteral("+##########.####");
        break;
    // Type 6 also locks CadastralNo2 and the two adjustment columns, and tags both SCCost2 and
    // Cost2.
    case 6:
        addFlags(fields, {"CadastralNo", "CadastralNo2", "Area", "Servitut", "ServitutPercent"}, FF_ReadOnly);
        addFlags(fields, {"SCCost2"}, FF_Hidden);
        setTag(fields, {"SCCost2", "Cost2"}, 1);
        break;
    // Type 7 locks and hides the same fields as types 2 and 4, but leaves Cost2 untagged.
    case 7:
        addFlags(fields, {"CadastralNo", "Area", "SCCost2"}, FF_ReadOnly);
        addFlags(fields, {"SCCost2"}, FF_Hidden);
        break;
    // Type 5 keeps only the shared settings.
    default:
        break;
    }
    // For type 7 the names are adsType7 and dsType7. The byte arrays stay alive through the Query
    // call, which reads their data.
    const QByteArray name = QStringLiteral("adsType%1").arg(type).toLatin1();
    const QByteArray ds = QStringLiteral("dsType%1").arg(type).toLatin1();
    // Query takes the SQL as a C string, so an empty one is passed here and the built QString is
    // set as the source afterwards.
    DataSetDecl d = Query(name.constData(), "", true, ds.constData(), fields);
    d.source = marketTypeSql(type);
    return d;
}

DataSetDecl type3List() {
    // Type 3 adds plot description fields. KLADR is present but hidden, and KLADRAddress is
    // calculated.
    auto fields = typeListFields(true, {
        F("DateRecord", FT::DateTime, 0, "Дата учета", 0, FF_None, QStringLiteral("dd.mm.yyyy")),
        F("Name", FT::Text, 100, "Наименование"),
        F("Address", FT::Text, 255, "Адрес"),
        F("Elaboration", FT::Text, 255, "Местоположение"),
        F("RazrIsp", FT::Text, 160, "Разрешенное||использование"),
        F("RazrIspDoc", FT::Text, 255, "Разрешенное||использование по||документу"),
        F("Right", FT::Text, 255, "Сведения||о правах"),
        F("KLADR", FT::Text, 20, "КЛАДР", 0, FF_Hidden),
        F("KLADRAddress", FT::Text, 150, "Район по КЛАДР", 0, FF_Calculated),
    });
    // Hiding CadastralNo leaves CadastralNo2 as the visible number, while CadastralNo keeps tag 10
    // from the shared fields.
    addFlags(fields, {"CadastralNo"}, FF_Hidden);
    // The workbook load of this list takes the cadastral number and the factor columns only: the
    // plot's adjustments are not offered to it.
    findField(fields, "Cost2")->displayFormat.clear();
    // Only ParcelID comes from Type3. Every other column comes from the joined Parcels row, with
    // Cost and SCCost repeated under several value names.
    DataSetDecl d = Query("adsType3",
        "SELECT Type3.ParcelID, Parcels.CadastralNo, Parcels.CadastralNo2, Parcels.DateRecord, Parcels.Address, \n"
        "Parcels.Name, Parcels.Elaboration, 1 AS SegmentNo, '' AS CodeCalcVRI, Parcels.Area, Parcels.RazrIsp, "
        "Parcels.RazrIspDoc, \n"
        "Parcels.Right, Parcels.KLADR, Parcels.Cost AS Cost2, Parcels.SCCost AS SCCost2, Parcels.CurCost, "
        "Parcels.CurCost/Parcels.Area AS CurSCCost, Parcels.Servitut, Parcels.ServitutPercent, Parcels.Cost AS ServitutCost, "
        "Parcels.SCCost AS ServitutSCCost, Parcels.Cost AS TotalCost, Parcels.SCCost AS TotalSCCost,\n"
        "Parcels.AvSCCost, Parcels.Cost AS ServitutCost2, Parcels.SCCost AS ServitutSCCost2\n"
        "FROM Type3 LEFT JOIN Parcels ON Type3.ParcelID=Parcels.ID\n"
        "WHERE Type3.ParcelID = 0\n",
        true, "dsType3", fields);
    d.openedWithDatabase = false;
    return d;
}

}  // namespace

// The plot lists of every calculation type and the tables around them.
std::vector<DataSetDecl> RegisterDataSetDecls() {
    // The lists are added in the order 1, 2, 5, 4, 6, 7, 3. Each market list gets its own fields,
    // and type 6 gets none beyond the shared ones.
    std::vector<DataSetDecl> all;
    all.push_back(parcelsList());
    all.push_back(type1List());
    all.push_back(marketList(2, documentFields()));
    // Type 5 adds a calculation note and three memo fields about bordering plots, all tagged 1.
    all.push_back(marketList(5, {F("CalcNote", FT::Text, 255, "Описание расчета", 1),
                                 F("BorderCadastralsNo", FT::Memo, 0, "Кадастровые номера||граничащих земельных участков", 1, FF_MemoText),
                                 F("BorderPerimetrs", FT::Memo, 0, "Периметр граничащих||земельных участков (%)", 1, FF_MemoText),
                                 F("BorderSCCosts", FT::Memo, 0, "УПКС граничащих||земельных участков (руб./м2)", 1, FF_MemoText)}));
    {
        // Type 4 takes the document fields plus a Note. They are built into a local vector first
        // so the list can be extended before the call.
        auto own = documentFields();
        own.push_back(F("Note", FT::Text, 100, "Примечание", 1));
        all.push_back(marketList(4, own));
    }
    all.push_back(marketList(6, {}));
    all.push_back(marketList(7, {F("Index", FT::Double, 0, "Индексация||(руб.)", 1),
                                 F("IndexPercent", FT::Double, 0, "Индексация||(%)", 1)}));
    all.push_back(type3List());
    {
        // Pairs three-character administrative and cadastral district numbers, ordered by CADASTR.
        // KLADRAddress is calculated.
        DataSetDecl d = Table("adtCadastrToKLADR", "CadastrToKLADR", "CADASTR", false, "dsCadastrToKLADR");
        d.fields = {F("KLADR", FT::Text, 3, "Номер||административного||района"),
                    F("CADASTR", FT::Text, 3, "Номер||кадастрового||района"),
                    F("KLADRAddress", FT::Text, 100, "Район по КЛАДР", 0, FF_Calculated)};
        all.push_back(d);
    }
    {
        DataSetDecl d = Table("adtSegments", "Segments", "", false, "dsSegments");
        // Segments pairs a usage name and its codes with a segment number, after a row number.
        d.fields = {RowNo(), F("NameVRI", FT::Text, 255, "Наименование вида использования"),
                    F("CodeCalcVRI", FT::Text, 10, "Код||расчета||вида исп."), F("CodeVRI", FT::Text, 10, "Код вида||использ."),
                    F("SegmentNo", FT::Integer, 0, "Номер||сегмента")};
        all.push_back(d);
    }
    {
        DataSetDecl d = Table("adtMejCosts", "MejCosts", "Ot", false, "dsMejCosts");
        // MejCosts is ordered by Ot. Ot and Do are hectare bounds according to their captions, and
        // PerGa is a boolean.
        d.fields = {RowNo(), F("Ot", FT::Double, 0, "От||(га)"), F("Do", FT::Double, 0, "До||(га)"),
                    F("Cost", FT::Double, 0, "Стоимость||(руб.)"), F("PerGa", FT::Boolean, 0, "За 1 га")};
        // back() is PerGa, the last field declared, which is shown as Да or Нет.
        d.fields.back().displayFormat = QStringLiteral("Да;Нет");
        all.push_back(d);
    }
    return all;
}

}  // namespace velm::decl
