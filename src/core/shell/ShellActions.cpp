/*
 * Holds the fixed table of shell commands, each giving an object name, a caption, a tab and a
 * group, two flags and a theme icon name. The table is built once and shared by reference. Ribbon
 * entries name one of the three tabs that RibbonTabs lists and take group captions such as "3 ВР"
 * from ct. The entries with empty tab and group are listed for the application menu, whose order
 * ApplicationMenuOrder gives by object name. FindActionDef looks an entry up by that same name.
 */
#include "ShellActions.h"
#include <QStringList>

namespace velm {

namespace {
const QString kPrepare = QStringLiteral("Подготовка данных");
const QString kCalc = QStringLiteral("Расчет кадастровой стоимости");
const QString kXml = QStringLiteral("Выгрузка данных в XML");
// kPlots and kPlotsAll hold the same text, so the captions alone cannot tell the entries apart;
// only the object names do.
const QString kPlots = QStringLiteral("Земельные участки");
const QString kPlotsAll = QStringLiteral("Земельные участки");
const QString kResults = QStringLiteral("УПКС и КС ЗУ");

// ct(3) gives "3 ВР", the group caption shared by every entry of that kind on a tab.
QString ct(int n) { return QStringLiteral("%1 ВР").arg(n); }

// Entries are listed in the order their buttons and groups are meant to be added; tab and group
// strings must match exactly for entries to share a group.
std::vector<ActionDef> makeDefs() {
    std::vector<ActionDef> s = {
        // "Подготовка данных"
        {"aParcels", QStringLiteral("Все земельные участки"), kPrepare, kPlots, true, "view-list-details", true},
        {"aType1", kPlotsAll, kPrepare, ct(1), true, "map-flat", true},
        {"aAgroZone", QStringLiteral("Агроклиматические подзоны"), kPrepare, ct(1), false, "globe", true},
        {"aRegPochvy", QStringLiteral("Почвенные разности"), kPrepare, ct(1), false, "view-list-text", true},
        {"aVegetableCost", QStringLiteral("Цены на продукцию"), kPrepare, ct(1), false, "tag", true},
        {"aZors", QStringLiteral("Перечень землепользований"), kPrepare, ct(1), false, "format-list-unordered", true},
        {"aZatraty", QStringLiteral("Затраты на возделывание"), kPrepare, ct(1), false, "view-calendar-list", true},
        {"aZorPochvy", QStringLiteral("Почвенные разности по землепользованиям"), kPrepare, ct(1), false, "view-grid", true},
        {"aType2", kPlotsAll, kPrepare, ct(2), true, "map-flat", true},
        {"aFactors", QStringLiteral("Факторы стоимости"), kPrepare, ct(3), false, "view-media-equalizer", true},
        {"aAnalogs", QStringLiteral("Объекты-аналоги"), kPrepare, ct(3), false, "view-sort", true},
        {"aFactorsData", QStringLiteral("Участки в разрезе факторов стоимости"), kPrepare, ct(3), false, "insert-table", true},
        {"aGroups", QStringLiteral("Группировка участков"), kPrepare, ct(3), false, "games-config-board", true},
        {"aParcelsSt3", QStringLiteral("Определение стоимости"), kPrepare, ct(3), false, "labplot-xy-curve", true},
        {"aType4", kPlotsAll, kPrepare, ct(4), true, "map-flat", true},
        {"aType5", kPlotsAll, kPrepare, ct(5), true, "map-flat", true},
        {"aType6", kPlotsAll, kPrepare, ct(6), true, "map-flat", true},
        {"aType7", kPlotsAll, kPrepare, ct(7), true, "map-flat", true},
        // "Расчет кадастровой стоимости"
        {"aType1Calc", kResults, kCalc, ct(1), true, "accessories-calculator", true},
        {"aYields", QStringLiteral("Нормативная урожайность"), kCalc, ct(1), false, "view-statistics", true},
        {"aValDoxod", QStringLiteral("Удельный валовой доход"), kCalc, ct(1), false, "kt-set-max-upload-speed", true},
        {"aZatrVU", QStringLiteral("Затраты на возд. и уборку культур"), kCalc, ct(1), false, "view-calendar-list", true},
        {"aZorSevooborot", QStringLiteral("Структура севооборотов"), kCalc, ct(1), false, "office-chart-pie", true},
        {"aZorSevooborot2", QStringLiteral("Расчетные севообороты"), kCalc, ct(1), false, "games-solve", true},
        {"aZorPochvyUPKS", QStringLiteral("УПКСЗ по почвенным разностям"), kCalc, ct(1), false, "tools-wizard", true},
        {"aType2Calc", kResults, kCalc, ct(2), true, "accessories-calculator", true},
        {"aType3Calc", kResults, kCalc, ct(3), true, "accessories-calculator", true},
        {"aType4Calc", kResults, kCalc, ct(4), true, "accessories-calculator", true},
        {"aType5Calc", kResults, kCalc, ct(5), true, "accessories-calculator", true},
        {"aType6Calc", kResults, kCalc, ct(6), true, "accessories-calculator", true},
        {"aType7Calc", kResults, kCalc, ct(7), true, "accessories-calculator", true},
        {"aParcelsTotal", kResults, kCalc, QStringLiteral("Все ВР"), true, "applications-science", true},
        {"aStatInfo", QStringLiteral("В разрезе сегментов"), kCalc, QStringLiteral("Показатели по районам"), false, "office-chart-bar", true},
        {"aStatInfo2", QStringLiteral("В разрезе видов расчетов"), kCalc, QStringLiteral("Показатели по районам"), false, "office-chart-bar", true},
        // The button carries an accelerator on the 3; the action's caption has none.
        {"aStatInfo3", QStringLiteral("В разрезе подгрупп 3 ВР"), kCalc, QStringLiteral("Показатели по районам"), false, "office-chart-bar", true},
        // "Выгрузка данных в XML"
        {"aDistrSCCostXML", QStringLiteral("Выгрузка по районам"), kXml, kResults, true, "document-export", true},
        {"aFdXML", QStringLiteral("Выгрузка в Фонд данных ГКО"), kXml, QStringLiteral("ФД ГКО"), true, "text-xml", true},
        // Application menu
        {"aNew", QStringLiteral("Новая база данных..."), {}, {}, true, "document-new", false},
        {"aOpen", QStringLiteral("Открыть..."), {}, {}, true, "document-open", false},
        {"aSaveAs", QStringLiteral("Сохранить Как..."), {}, {}, true, "document-save-as", false},
        {"aDeleteAllParcels", QStringLiteral("Удалить все земельные участки"), {}, {}, true, "edit-delete", false},
        {"aCompress", QStringLiteral("Сжать базу данных"), {}, {}, true, "archive-insert", false},
        {"aProperties", QStringLiteral("Настройки..."), {}, {}, true, "configure", false},
        {"aUsers", QStringLiteral("Пользователи..."), {}, {}, true, "user-group-properties", false},
        {"aUserChange", QStringLiteral("Смена пользователя..."), {}, {}, true, "system-switch-user", false},
        {"aHistory", QStringLiteral("История изменений..."), {}, {}, true, "view-history", false},
        {"aExit", QStringLiteral("Выход"), {}, {}, true, "application-exit", false},
    };
    return s;
}
}  // namespace

const std::vector<ActionDef>& ShellActionDefs() {
    // The table is built on the first call only, and C++ guarantees that initialization runs once
    // even with concurrent callers. Pointers and references into it therefore stay valid for the
    // rest of the program.
    static const std::vector<ActionDef> defs = makeDefs();
    return defs;
}

const ActionDef* FindActionDef(const QString& name) {
    // A linear scan returns the first entry whose name equals the given one, and null for an
    // unknown or empty name.
    for (const ActionDef& s : ShellActionDefs())
        if (name == QLatin1String(s.name)) return &s;
    return nullptr;
}

const std::vector<const char*>& ApplicationMenuOrder() {
    // The empty strings match no entry in the table, so FindActionDef returns null for them; each
    // other string names an entry with an empty tab.
    static const std::vector<const char*> order = {"aNew",      "aOpen",  "aSaveAs",     "aDeleteAllParcels", "",
                                                   "aCompress", "",       "aProperties", "aUsers",
                                                   "aUserChange", "aHistory", "",        "aExit"};
    return order;
}

// The order here is the order of the tabs; each string equals the tab value used by the entries.
QStringList RibbonTabs() { return {kPrepare, kCalc, kXml}; }

}  // namespace velm
