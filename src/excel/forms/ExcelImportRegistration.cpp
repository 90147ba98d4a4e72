/*
 * Creates the import dialog and its two companions once, then installs the import hook, which
 * loads each request into the shared dialog and runs it modally.
 */
#include "ExcelImportRegistration.h"
#include "core/KladrAddress.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "formImportExcel.h"
#include "formRelationExcel.h"

namespace velm {

void RegisterExcelImport(QWidget* mainWindow) {
    if (!frmImportExcel) frmImportExcel = new TfrmImportExcel(mainWindow);
    if (!frmRelationExcel) frmRelationExcel = new TfrmRelationExcel(frmImportExcel);
    if (!frmLoadQuestion) frmLoadQuestion = new TfrmLoadQuestion(frmImportExcel);
    SetOpenImportDialogHook([](const ExcelImportRequest& r) {
        TfrmImportExcel* d = frmImportExcel;
        d->ImportKind = r.importKind;
        d->ImportDataSet = r.dataSet;
        d->HasOldData = r.hasOldData;
        d->AddressText = r.addressText;
        d->KladrCode = r.kladrCode;
        d->KladrPattern = KladrLikePattern(r.kladrCode);
        d->AfterFirstStoredRow = r.afterRowsStored;
        // Zeroed before exec, so the hook's result counts only this run's stored rows.
        d->StoredRows = 0;
        d->exec();
        // The request's callback is dropped once the dialog closes.
        d->AfterFirstStoredRow = nullptr;
        return d->StoredRows > 0;
    });
}

}  // namespace velm
