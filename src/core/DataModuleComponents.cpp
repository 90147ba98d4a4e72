#include "DataModuleComponents.h"
#include <QHash>

namespace velm {

namespace {

using FT = FieldType;
using Kind = DataSetDecl::Kind;

const QString kSC = QStringLiteral("0.0000;-0.0000;#");   // specific values and values
const QString kArea = QStringLiteral("0.00;-0.00;#");
const QString kAreaEdit = QStringLiteral("+##########.##");

FieldDecl F(const char* name, FT type, int size, const char* caption, int tag = 0, unsigned flags = FF_None,
            const QString& display = {}, const QString& edit = {}) {
    FieldDecl f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.size = size;
    f.caption = QString::fromUtf8(caption);
    f.tag = tag;
    f.flags = flags;
    f.displayFormat = display;
    f.editFormat = edit;
    if (flags & FF_Required) f.tag = tag;
    return f;
}

FieldDecl RowNo() { return F("No", FT::Integer, 0, "№ п/п", 0, FF_RowNumber | FF_Calculated); }

DataSetDecl Table(const char* name, const char* table, const char* order = "", bool logged = false,
                  const char* dataSource = "") {
    DataSetDecl d;
    d.name = QString::fromLatin1(name);
    d.kind = Kind::Table;
    d.source = QString::fromLatin1(table);
    d.order = QString::fromLatin1(order);
    d.logged = logged;
    d.dataSource = QString::fromLatin1(dataSource);
    d.allColumns = true;
    return d;
}

DataSetDecl Query(const char* name, const char* sql, bool logged, const char* dataSource,
                  std::vector<FieldDecl> fields = {}) {
    DataSetDecl d;
    d.name = QString::fromLatin1(name);
    d.kind = Kind::Query;
    d.source = QString::fromUtf8(sql);
    d.logged = logged;
    d.dataSource = QString::fromLatin1(dataSource);
    d.fields = std::move(fields);
    return d;
}

// The value columns every register list computes (the same captions in all of them).
std::vector<FieldDecl> valueColumns() {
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

FieldDecl* findField(std::vector<FieldDecl>& fields, const char* name) {
    for (auto& f : fields)
        if (f.name == QLatin1String(name)) return &f;
    return nullptr;
}

void setTag(std::vector<FieldDecl>& fields, std::initializer_list<const char*> names, int tag) {
    for (const char* n : names) if (auto* f = findField(fields, n)) f->tag = tag;
}
void addFlags(std::vector<FieldDecl>& fields, std::initializer_list<const char*> names, unsigned flags) {
    for (const char* n : names) if (auto* f = findField(fields, n)) f->flags |= flags;
}

// The fields every calculation-type list declares; `own` fields come after the shared ones.
std::vector<FieldDecl> typeListFields(bool areaOfPlot, std::vector<FieldDecl> own) {
    std::vector<FieldDecl> f = {
        RowNo(),
        F("ParcelID", FT::Integer, 0, "", 0, FF_Hidden),
        F("CadastralNo", FT::Text, 40, "Кадастровый номер", 10),
        F("CadastralNo2", FT::Text, 40, "Кадастровый номер"),
        F("Area", FT::Double, 0, areaOfPlot ? "Площадь||участка||(м2)" : "Площадь||(м2)", 0, FF_None, kArea),
        F("SegmentNo", FT::Integer, 0, "Номер||сегмента"),
        F("CodeCalcVRI", FT::Text, 10, "Код||расчета||вида исп."),
    };
    for (auto& v : valueColumns()) f.push_back(v);
    for (auto& o : own) f.push_back(o);
    return f;
}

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
    const QString t = QStringLiteral("Type%1").arg(type);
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
    d.openedWithDatabase = false;
    return d;
}

DataSetDecl type1List() {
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
    if (auto* f = findField(fields, "SCCost2")) f->type = FT::Currency;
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
    auto fields = typeListFields(false, std::move(own));
    findField(fields, "SCCost2")->type = FT::Currency;
    setTag(fields, {"Servitut", "ServitutPercent"}, 1);
    switch (type) {
    case 2:
    case 4:
        addFlags(fields, {"CadastralNo", "Area", "SCCost2"}, FF_ReadOnly);
        addFlags(fields, {"SCCost2"}, FF_Hidden);
        setTag(fields, {"Cost2"}, 1);
        if (type == 2) findField(fields, "Cost2")->editFormat = QStringLiteral("+##########.####");
        break;
    case 6:
        addFlags(fields, {"CadastralNo", "CadastralNo2", "Area", "Servitut", "ServitutPercent"}, FF_ReadOnly);
        addFlags(fields, {"SCCost2"}, FF_Hidden);
        setTag(fields, {"SCCost2", "Cost2"}, 1);
        break;
    case 7:
        addFlags(fields, {"CadastralNo", "Area", "SCCost2"}, FF_ReadOnly);
        addFlags(fields, {"SCCost2"}, FF_Hidden);
        break;
    default:
        break;
    }
    const QByteArray name = QStringLiteral("adsType%1").arg(type).toLatin1();
    const QByteArray ds = QStringLiteral("dsType%1").arg(type).toLatin1();
    DataSetDecl d = Query(name.constData(), "", true, ds.constData(), fields);
    d.source = marketTypeSql(type);
    return d;
}

DataSetDecl type3List() {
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
    addFlags(fields, {"CadastralNo"}, FF_Hidden);
    setTag(fields, {"Servitut", "ServitutPercent"}, 1);
    findField(fields, "Cost2")->displayFormat.clear();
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

const char* const kCropNames[14] = {"Пшеница озимая", "Ячмень", "Пшеница яровая", "Рожь", "Картофель",
                                    "Многолетние травы", "Однолетние травы", "Кукуруза на силос",
                                    "Кукуруза на зерно", "Лен-долгунец", "Сахарная свекла", "Подсолнечник",
                                    "Соя", "Чистый пар"};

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
    for (int i = 0; i < 14; ++i) {
        FieldDecl vp = F("", FT::Double, 0, kCropNames[i], 0, FF_None, QStringLiteral("0.##;-0.##;#"));
        vp.name = QStringLiteral("VP%1").arg(i + 1);
        f.push_back(vp);
    }
    for (int i = 1; i <= 20; ++i) {
        FieldDecl vy = F("", FT::Byte, 0, "", 0, FF_LeftAligned);
        vy.name = QStringLiteral("VY%1").arg(i);
        vy.caption = QString::number(i);
        f.push_back(vy);
    }
    f.push_back(F("ZorsName", FT::Text, 255, "Название||землепользования", 10));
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
    for (int i = 1; i <= 6; ++i) {
        FieldDecl id = F("", FT::SmallInt, 0, "", 1, FF_None, hash);
        id.name = QStringLiteral("PriznID%1").arg(i);
        id.caption = QStringLiteral("Код дополнитель-||ного признака %1").arg(i);
        f.push_back(id);
    }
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

FieldDecl Numbered(const char* prefix, int n, FT type, const QString& caption, const QString& display = {},
                   const QString& edit = {}) {
    FieldDecl f = F("", type, 0, "", 0, FF_None, display, edit);
    f.name = QString::fromLatin1(prefix) + QString::number(n);
    f.caption = caption;
    return f;
}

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

DataSetDecl agroZonesTable() {
    DataSetDecl d = Table("adtAgroZones", "AgroZones", "No", true, "dsAgroZones");
    const QString share = QStringLiteral("0.##;-0.##;#");
    d.fields = {F("No", FT::SmallInt, 0, "№||агро-||подзоны"),
                F("AP", FT::Double, 0, "Агро-||клима-||тический||потенциал", 0, FF_None, QStringLiteral("0.#;-0.#;#")),
                F("G1T", FT::Double, 0, "Гумус из||1 тонны||навоза", 0, FF_None, share),
                F("MGP", FT::Double, 0, "Минера-||лизация||гумуса", 0, FF_None, share),
                F("Cena1T", FT::Currency, 0, "Цена||1 тонны||навоза", 0, FF_None, share)};
    for (int n = 5; n <= 13; ++n)
        d.fields.push_back(Numbered("VK", n, FT::Double, QString::fromUtf8(kCropCaptions[n - 1]), share));
    for (int n = 1; n <= 14; ++n)
        d.fields.push_back(Numbered("VP", n, FT::Double, QString::fromUtf8(kCropCaptions[n - 1]), share));
    return d;
}

DataSetDecl vegetableCostsTable() {
    DataSetDecl d = Table("adtVegetableCosts", "VegetableCosts", "AgroZoneNo;VegetableID", true, "dsVegetableCosts");
    const QString price = QStringLiteral("0.##;-0.##;#");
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

DataSetDecl zatratyTable() {
    DataSetDecl d = Table("adtZatraty", "Zatraty", "", true, "dsZatraty");
    const QString cost = QStringLiteral("0.00;-0.00;#"), edit = QStringLiteral("+######.##");
    d.fields = {RowNo(), F("Name", FT::Text, 100, "Название затрат")};
    for (int n = 1; n <= 16; ++n) d.fields.push_back(Numbered("ZV", n, FT::Currency, QStringLiteral("Пост."), cost, edit));
    for (int n = 1; n <= 16; ++n) d.fields.push_back(Numbered("ZU", n, FT::Currency, QStringLiteral("Перем."), cost, edit));
    return d;
}

DataSetDecl factorsTable() {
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
    d.fields[2].displayFormat = QStringLiteral("Да;Нет");
    d.openedWithDatabase = false;
    return d;
}

DataSetDecl logsTable() {
    DataSetDecl d = Table("adtLogs", "Logs", "", false, "dsLogs");
    d.failureIgnored = true;
    FieldDecl obj = F("ObjectName", FT::Text, 100, "Объект", 0, FF_Lookup);
    obj.keyField = QStringLiteral("ObjectID");
    obj.lookupTable = QStringLiteral("Objects");
    obj.lookupKey = QStringLiteral("ID");
    obj.lookupResult = QStringLiteral("ObjName");
    FieldDecl op = F("OperationName", FT::Text, 60, "Действие", 0, FF_Lookup);
    op.keyField = QStringLiteral("OperationID");
    op.lookupTable = QStringLiteral("Operations");
    op.lookupKey = QStringLiteral("ID");
    op.lookupResult = QStringLiteral("OpName");
    d.fields = {F("Comp", FT::Text, 30, "Компьютер"), F("CompUser", FT::Text, 30, "Пользователь||компьютера"),
                F("BaseUser", FT::Text, 30, "Пользователь"), F("StartTime", FT::DateTime, 0, "Начало"),
                F("EndTime", FT::DateTime, 0, "Окончание"), F("Count", FT::Integer, 0, "Кол-во||записей||(строк)"),
                obj, op};
    return d;
}

std::vector<DataSetDecl> build() {
    std::vector<DataSetDecl> all;
    all.push_back(parcelsList());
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
        DataSetDecl d = Table("adtCadastrToKLADR", "CadastrToKLADR", "CADASTR", false, "dsCadastrToKLADR");
        d.fields = {F("KLADR", FT::Text, 3, "Номер||административного||района"),
                    F("CADASTR", FT::Text, 3, "Номер||кадастрового||района"),
                    F("KLADRAddress", FT::Text, 100, "Район по КЛАДР", 0, FF_Calculated)};
        all.push_back(d);
    }
    {
        DataSetDecl d = Query("adqZors", "SELECT *\nFROM Zors WHERE ID = 0", true, "dsZors",
                              {RowNo(), F("ID", FT::Auto, 0, ""), F("Name", FT::Text, 255, "Название"), F("KLADR", FT::Text, 20, ""),
                               F("KLADRAddress", FT::Text, 100, "Район по КЛАДР", 0, FF_Calculated),
                               F("CalcCor", FT::Text, 40, "Коррекция для расчета")});
        all.push_back(d);
    }
    all.push_back(zorPochvyList());
    {
        DataSetDecl d = Query("adsCalcPochvy",
                              "SELECT ZorPochvy.*, Zatraty.*, RegPochvy.* \n"
                              "FROM (ZorPochvy LEFT JOIN RegPochvy ON ZorPochvy.RegPochvaID=RegPochvy.ID) \n"
                              "LEFT JOIN Zatraty ON ZorPochvy.ZatratyID=Zatraty.ID \n"
                              "WHERE ZorID = 0\n"
                              "ORDER BY Code",
                              true, "dsCalcPochvy",
                              {RowNo(), F("Code", FT::Text, 14, "Код почвы"), F("Description", FT::Text, 255, "Описание почвы")});
        d.allColumns = true;
        all.push_back(d);
    }
    all.push_back(Table("adtKoefK11", "KoefK11", "PercentG"));
    all.push_back(Table("adtKoefK5", "KoefK5", "VegetableID"));
    all.push_back(Table("adtKoefK6", "KoefK6", "PochvaID;PriznakDopID"));
    const char* t5[][3] = {{"adtT5_1", "T5_1", ""}, {"adtT5_2", "T5_2", ""}, {"adtT5_3", "T5_3", "PriznakDopID"},
                           {"adtT5_4_5_6", "T5_4_5_6", ""}, {"adtT5_7", "T5_7", "PochvaID;LitologyID"},
                           {"adtT5_8", "T5_8", "PochvaID"}, {"adtT5_9", "T5_9", "VegetableID;PriznakDopID"},
                           {"adtT5_10", "T5_10", "LitologyID;HeightGMin"}, {"adtT5_11", "T5_11", "PriznakDopID;PriznakMelioratID"},
                           {"adtT5_12", "T5_12", "LitologyID"}, {"adtT5_13", "T5_13", "VegetableID;PriznakDopID"},
                           {"adtT5_14", "T5_14", "PochvaID"}, {"adtT5_15", "T5_15", "PochvaID;LitologyID"},
                           {"adtT5_16", "T5_16", "PriznakDopID"}, {"adtT5_17", "T5_17", "PochvaID;LitologyID"},
                           {"adtT5_18", "T5_18", "PochvaID"}};
    for (const auto& t : t5) all.push_back(Table(t[0], t[1], t[2]));
    all.push_back(factorsTable());
    all.push_back(Table("adtGroups3", "Groups3", "", true, "dsGroups3"));
    {
        DataSetDecl d = Query("adsNewFactors",
                              "SELECT DISTINCT GroupFactors.GroupID, GroupFactors.FactorID, GroupFactors.Break, Factors.Name\n"
                              "FROM GroupFactors LEFT JOIN Factors ON GroupFactors.FactorID = Factors.ID\n"
                              "WHERE GroupID = :gID AND Derive = 0\n"
                              "ORDER BY Factors.Name",
                              true, "dsNewFactors",
                              {F("GroupID", FT::Integer, 0, ""), F("FactorID", FT::Integer, 0, ""),
                               F("Break", FT::Boolean, 0, "", 0, FF_Hidden), F("Name", FT::Text, 100, "Название фактора")});
        d.parameters = {QStringLiteral("gID")};
        d.order = QStringLiteral("Name");
        all.push_back(d);
    }
    {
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
        d.order = QStringLiteral("FactorID");
        all.push_back(d);
    }
    all.push_back(marketList(2, documentFields()));
    all.push_back(marketList(5, {F("CalcNote", FT::Text, 255, "Описание расчета", 1),
                                 F("BorderCadastralsNo", FT::Memo, 0, "Кадастровые номера||граничащих земельных участков", 1, FF_MemoText),
                                 F("BorderPerimetrs", FT::Memo, 0, "Периметр граничащих||земельных участков (%)", 1, FF_MemoText),
                                 F("BorderSCCosts", FT::Memo, 0, "УПКС граничащих||земельных участков (руб./м2)", 1, FF_MemoText)}));
    all.push_back(type1List());
    all.push_back(zatratyTable());
    all.push_back(regPochvyList());
    {
        auto own = documentFields();
        own.push_back(F("Note", FT::Text, 100, "Примечание", 1));
        all.push_back(marketList(4, own));
    }
    all.push_back(marketList(6, {}));
    all.push_back(Table("adtProjectData", "ProjectData2"));
    all.push_back(marketList(7, {F("Index", FT::Double, 0, "Индексация||(руб.)", 1),
                                 F("IndexPercent", FT::Double, 0, "Индексация||(%)", 1)}));
    all.push_back(logsTable());
    for (const char* t : {"adtObjects", "adtOperations"}) {
        DataSetDecl d = Table(t, t + 3);
        d.failureIgnored = true;
        all.push_back(d);
    }
    {
        DataSetDecl d = Table("adtFQValues", "FQValues", "FValue;FCode", false, "dsFQValues");
        d.fields = {F("FactorID", FT::Integer, 0, "", 0, FF_Hidden), F("FValue", FT::Text, 255, "Значение"),
                    F("FCode", FT::Integer, 0, "Код")};
        all.push_back(d);
    }
    {
        DataSetDecl d = Table("adtSegments", "Segments", "", false, "dsSegments");
        d.fields = {RowNo(), F("NameVRI", FT::Text, 255, "Наименование вида использования"),
                    F("CodeCalcVRI", FT::Text, 10, "Код||расчета||вида исп."), F("CodeVRI", FT::Text, 10, "Код вида||использ."),
                    F("SegmentNo", FT::Integer, 0, "Номер||сегмента")};
        all.push_back(d);
    }
    {
        DataSetDecl d = Table("adtMejCosts", "MejCosts", "Ot", false, "dsMejCosts");
        d.fields = {RowNo(), F("Ot", FT::Double, 0, "От||(га)"), F("Do", FT::Double, 0, "До||(га)"),
                    F("Cost", FT::Double, 0, "Стоимость||(руб.)"), F("PerGa", FT::Boolean, 0, "За 1 га")};
        d.fields.back().displayFormat = QStringLiteral("Да;Нет");
        all.push_back(d);
    }
    all.push_back(parcels3StTable());
    all.push_back(type3List());
    all.push_back(analogsList());
    return all;
}
}  // namespace

const std::vector<DataSetDecl>& DataModuleDataSets() {
    static const std::vector<DataSetDecl> all = build();
    return all;
}

const DataSetDecl* FindDataSetDecl(const QString& name) {
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const auto& all = DataModuleDataSets();
        for (int i = 0; i < int(all.size()); ++i) h.insert(all[i].name, i);
        return h;
    }();
    const auto it = index.find(name);
    return it == index.end() ? nullptr : &DataModuleDataSets()[*it];
}

}  // namespace velm
