/*
 * Maps each PageTool to its button's object name and standard hint through a fixed table, builds a
 * page's title from a PageAction, and keeps the registry of the pages that currently exist in a
 * function-local vector.
 */
#include "PageTable.h"
#include <algorithm>

namespace velm {

namespace {
struct ToolText {
    PageTool tool;
    const char* name;
    const char* hint;
};
const ToolText kTools[] = {
    {PageTool::Edit, "tbEdit", "Редактировать таблицу"},
    {PageTool::Modify, "tbModify", "Групповая модификация записей"},
    {PageTool::Find, "tbFind", "Поиск и замена"},
    {PageTool::Filter, "tbFilter", "Фильтрация записей"},
    {PageTool::Delete, "tbDelete", "Удалить запись"},
    {PageTool::LoadExcel, "tbLoadExcel", "Загрузить из Excel"},
    {PageTool::ExportExcel, "tbExportExcel", "Выгрузка данные в Excel"},
    {PageTool::GridView, "tbGridView", "Управление отображением столбцов в таблице"},
};

const ToolText& textOf(PageTool tool) {
    // All eight PageTool values have a row in kTools, so the result can be dereferenced. A new
    // tool needs a row in the table.
    return *std::find_if(std::begin(kTools), std::end(kTools), [tool](const ToolText& t) { return t.tool == tool; });
}

std::vector<TPageBase*>& registry() {
    static std::vector<TPageBase*> pages;
    return pages;
}
}  // namespace

QString ToolObjectName(PageTool tool) { return QLatin1String(textOf(tool).name); }
QString ToolStandardHint(PageTool tool) { return QString::fromUtf8(textOf(tool).hint); }

QString PageTitle(const PageAction& action, const QString& caption) {
    // A fixed title overrides the other parts. Otherwise a prefix "P - ", a caption "C" and a
    // suffix " (S)" give "P - C (S)".
    if (action.fixedTitle) return QString::fromUtf8(action.fixedTitle);
    return QString::fromUtf8(action.titlePrefix) + caption + QString::fromUtf8(action.titleSuffix);
}

const std::vector<TPageBase*>& RegisteredPages() { return registry(); }

void AddRegisteredPage(TPageBase* page) {
    // A null page or a page already registered is ignored, so a page keeps its first place in the
    // order.
    if (page && std::find(registry().begin(), registry().end(), page) == registry().end()) registry().push_back(page);
}

// std::erase removes every entry equal to the page, and removing a page that is not registered
// does nothing.
void RemoveRegisteredPage(TPageBase* page) { std::erase(registry(), page); }

}  // namespace velm
