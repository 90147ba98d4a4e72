/*
 * The fixed rows every new project is seeded with. Each list is a function-local static vector or
 * list, built on the first call and returned by reference. FillTemplateData writes the project
 * variables, the change-history objects and operations, and the numbered crops, then lets
 * model3::FillFisherTable add its rows, all in one db::Transaction. The target tables and columns
 * are named directly in the SQL, so the schema must already exist when it runs.
 */
#include "TemplateData.h"
#include "model3/engine/FisherTable.h"
#include "platform/db/Connection.h"

namespace velm::schema {

// Each pair is (VarName, VarValue). Several values are left empty on purpose, so that later
// settings or commands can fill them in.
const std::vector<NamedText>& TemplateProjectVariables() {
    static const std::vector<NamedText> vars = {
        {"KLADR", ""},  // the region, stored by the new-database command
        {"PP", ""},
        {"KK", ""},
        // Values entered per plot: the rule that needs no further setting.
        {"TypeCost6", "2"},
        {"EnterCost6", ""},
        {"EnterSCCost6", ""},
        {"LenSCCost", "4"},
        {"LenCost", "4"},
        {"XMLDateFmt", "ГГГГ-ММ-ДД"},
        {"nMinFields", "6"},
        {"nMaxFields", "10"},
        {"DocumentDate", ""},
        {"DocumentN_doc", ""},
        {"DocumentName_Doc", ""},
        {"DocumentDate_Doc", ""},
        {"SenderKod", ""},
        {"SenderName", ""},
        {"SenderAppointment", ""},
        {"SenderFIO", ""},
        {"SenderE_Mail", ""},
        {"SenderTelephone", ""},
        {"RecipientKod", ""},
        {"RecipientName", ""},
        {"DivideXMLBlock", ""},
        {"DivideXMLReg", ""},
    };
    // The reference stays valid for the whole run, because the vector is built once on the first
    // call.
    return vars;
}

// Actions that only open a dialog or act on the database file are not listed: listing
// them would make the next change on the page still shown be recorded under the dialog.
const std::vector<NamedText>& AuditObjects() {
    // ProgName keys paired with the names the change history shows; FillTemplateData writes them
    // into Objects.
    static const std::vector<NamedText> objects = {
        {"aParcels", "Все ВР - Все земельные участки"},
        {"aParcelsTotal", "Все ВР - УПКС и КС ЗУ"},
        {"aType1", "1 ВР - Земельные участки"},
        {"aType1Calc", "1 ВР - УПКС и КС ЗУ"},
        {"aAgroZone", "1 ВР - Агроклиматические подзоны"},
        {"aRegPochvy", "1 ВР - Почвенные разности"},
        {"aVegetableCost", "1 ВР - Цены на продукцию"},
        {"aZors", "1 ВР - Перечень землепользований"},
        {"aZatraty", "1 ВР - Затраты на возделывание и уборку культур"},
        {"aZorPochvy", "1 ВР - Почвенные разности по землепользованиям"},
        {"aZorSevooborot", "1 ВР - Структура севооборотов"},
        {"aZorSevooborot2", "1 ВР - Расчетные севообороты"},
        {"aZorPochvyUPKS", "1 ВР - УПКСЗ по почвенным разностям"},
        {"aYields", "1 ВР - Нормативная урожайность"},
        {"aValDoxod", "1 ВР - Удельный валовой доход"},
        {"aZatrVU", "1 ВР - Затраты на возд. и уборку культур"},
        {"frmEcoInd", "1 ВР - Экономические показатели по почвенной разновидности"},
        {"aType2", "2 ВР - Земельные участки"},
        {"aType2Calc", "2 ВР - УПКС и КС ЗУ"},
        {"aFactors", "3 ВР - Факторы стоимости"},
        {"aAnalogs", "3 ВР - Объекты-аналоги"},
        {"aFactorsData", "3 ВР - Участки в разрезе факторов стоимости"},
        {"aGroups", "3 ВР - Группировка участков"},
        {"aParcelsSt3", "3 ВР - Определение стоимости"},
        {"aType3Calc", "3 ВР - УПКС и КС ЗУ"},
        {"aType4", "4 ВР - Земельные участки"},
        {"aType4Calc", "4 ВР - УПКС и КС ЗУ"},
        {"aType5", "5 ВР - Земельные участки"},
        {"aType5Calc", "5 ВР - УПКС и КС ЗУ"},
        {"aType6", "6 ВР - Земельные участки"},
        {"aType6Calc", "6 ВР - УПКС и КС ЗУ"},
        {"aType7", "7 ВР - Земельные участки"},
        {"aType7Calc", "7 ВР - УПКС и КС ЗУ"},
        {"aStatInfo", "Показатели по районам в разрезе сегментов"},
        {"aStatInfo2", "Показатели по районам в разрезе видов расчетов"},
        {"aStatInfo3", "Показатели по районам в разрезе подгрупп 3 ВР"},
        {"aNewBase", "Новая база данных"},
        {"aProperties_", "Настройки"},
    };
    return objects;
}

// ProgName keys of toolbar buttons, check boxes, option buttons and forms, paired with the
// operation names written into Operations.
const std::vector<NamedText>& AuditOperations() {
    static const std::vector<NamedText> operations = {
        {"tbAdd", "Добавление записи"},
        {"tbEdit", "Редактирование записей"},
        {"tbDelete", "Удаление записи"},
        {"tbDeleteAll", "Удаление всех отображаемых записей"},
        {"tbModify", "Групповая модификация"},
        {"tbLoadExcel", "Загрузка из Excel"},
        {"tbExportExcel", "Выгрузка в Excel"},
        {"tbLoadXML", "Загрузка из XML"},
        {"tbSaveXML", "Выгрузка УПКС и КС в XML"},
        {"tbSaveSCXML", "Выгрузка показателей в XML"},
        {"tbSaveFDXML", "Выгрузка в Фонд данных ГКО"},
        {"tbCalcSpecificCost", "Расчет удельных показателей"},
        {"tbCalcSCCost", "Расчет УПКС по смежным участкам"},
        {"tbCalcCost", "Расчет УПКС и КС"},
        {"tbSSInfo", "Расчет показателей по районам"},
        {"tbAddGroup", "Добавление группировки"},
        {"tbEditGroupName", "Переименование группировки"},
        {"tbDelGroup", "Удаление группировки"},
        {"tbAddFactor", "Добавление фактора разбиения"},
        {"tbEditFactor", "Изменение фактора разбиения"},
        {"tbDelFactor", "Удаление фактора разбиения"},
        {"tbAddRange", "Добавление диапазона"},
        {"tbDelRange", "Удаление диапазона"},
        {"tbEnterRange", "Сохранение диапазона"},
        {"tbBuildGroups", "Построение подгрупп"},
        {"tbDelBreak", "Удаление разбиения на группы"},
        {"cbEtalon", "Стоимость по эталонному участку"},
        {"cbStatModeling", "Статистическое моделирование"},
        {"rbLinModel", "Выбор линейной модели"},
        {"rbMulModel", "Выбор мультипликативной модели"},
        {"rbExpModel", "Выбор экспоненциальной модели"},
        {"frmNewDB", "Создание базы данных"},
        {"frmLoadOKS", "Загрузка данных об ОКС"},
        {"frmLoadXML", "Загрузка XML файлов"},
    };
    return operations;
}

// Order matters: FillTemplateData gives item i the ID i + 1. The reference recipe updates
// Vegetables by ID, so reordering this list would attach imported coefficients to the wrong crop.
const QStringList& EvaluationCrops() {
    static const QStringList crops = {
        "Пшеница озимая",   "Ячмень",          "Пшеница яровая", "Рожь",
        "Картофель",        "Многолетние травы", "Однолетние травы", "Кукуруза на силос",
        "Кукуруза на зерно", "Лен-долгунец",    "Сахарная свекла", "Подсолнечник",
        "Соя",              "Чистый пар",      "Сенокос",        "Пастбище",
    };
    return crops;
}

namespace {

// Prepares the statement once and rebinds it for each row. The name goes to ?1 and the text to ?2,
// so the SQL must list its columns in that order.
void InsertPairs(db::Connection& c, const QString& sql, const std::vector<NamedText>& rows) {
    db::Statement st = c.prepare(sql);
    for (const NamedText& row : rows) {
        st.bind(1, row.name).bind(2, row.text).exec();
    }
}

}  // namespace

// Insertion order is variables, objects, operations, crops, then Fisher values. Commit is reached
// only after every insert has run.
void FillTemplateData(db::Connection& connection) {
    // All the inserts share this one transaction, so they are committed together at the end.
    db::Transaction transaction(connection);
    InsertPairs(connection, QStringLiteral("INSERT INTO ProjectData2 (VarName, VarValue) VALUES (?1, ?2)"),
                TemplateProjectVariables());
    InsertPairs(connection, QStringLiteral("INSERT INTO Objects (ProgName, ObjName) VALUES (?1, ?2)"), AuditObjects());
    InsertPairs(connection, QStringLiteral("INSERT INTO Operations (ProgName, OpName) VALUES (?1, ?2)"),
                AuditOperations());
    // The crops are written with explicit IDs instead of database-assigned ones, so that crop n
    // has ID n.
    db::Statement crop = connection.prepare(QStringLiteral("INSERT INTO Vegetables (ID, Name) VALUES (?1, ?2)"));
    // Each EvaluationCrops() call returns the same static list, so calling it on every iteration
    // builds nothing new.
    for (int i = 0; i < EvaluationCrops().size(); ++i) {
        // The IDs start at 1: item 0, "Пшеница озимая", gets ID 1, and the last of the 16 items
        // gets ID 16.
        crop.bind(1, i + 1).bind(2, EvaluationCrops()[i]).exec();
    }
    // The Fisher rows go into the same transaction, so they are committed together with the rows
    // above.
    model3::FillFisherTable(connection);
    // Nothing written above is committed before this line.
    transaction.commit();
}

}  // namespace velm::schema
