#include "PageExchangeHooks.h"
#include <utility>

namespace velm {

namespace {
ExportGridToExcelHook& exportHook() {
    static ExportGridToExcelHook hook;
    return hook;
}
OpenImportDialogHook& importHook() {
    static OpenImportDialogHook hook;
    return hook;
}
OpenCostDictionaryExportHook& costDictionaryHook() {
    static OpenCostDictionaryExportHook hook;
    return hook;
}
OpenListLoadHook& listLoadHook() {
    static OpenListLoadHook hook;
    return hook;
}
}  // namespace

ExportGridToExcelHook SetExportGridToExcelHook(ExportGridToExcelHook hook) { return std::exchange(exportHook(), std::move(hook)); }
OpenImportDialogHook SetOpenImportDialogHook(OpenImportDialogHook hook) { return std::exchange(importHook(), std::move(hook)); }
OpenCostDictionaryExportHook SetOpenCostDictionaryExportHook(OpenCostDictionaryExportHook hook) {
    return std::exchange(costDictionaryHook(), std::move(hook));
}
OpenListLoadHook SetOpenListLoadHook(OpenListLoadHook hook) { return std::exchange(listLoadHook(), std::move(hook)); }
const ExportGridToExcelHook& ExportGridToExcel() { return exportHook(); }
const OpenImportDialogHook& OpenImportDialog() { return importHook(); }
const OpenCostDictionaryExportHook& OpenCostDictionaryExport() { return costDictionaryHook(); }
const OpenListLoadHook& OpenListLoad() { return listLoadHook(); }

}  // namespace velm
