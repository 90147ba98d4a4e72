/*
 * Creates the XML exchange dialogs once, parented to the main window, and connects the ribbon
 * actions and the page hooks to them. The export entries set the shared export dialog's title and
 * kind, then run it modally. The list load sets the load dialog's flags, runs it and returns its
 * Loaded flag. ShowExport and ShowListLoad use the dialog globals directly, so RegisterXmlExchange
 * must have run first.
 */
#include "xml/forms/XmlExchangeRegistration.h"

#include "xml/forms/formExportXML.h"
#include "xml/forms/formExportXMLFD.h"
#include "xml/forms/formProgressFD.h"
#include "xml/forms/formLoadXML.h"

#include "core/shell/MainWindow.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "core/ProjectVars.h"

#include <QLocale>

namespace velm {

namespace {
void ShowExport(const QString& caption, int kind)
{
    // Title and kind are set before exec because the dialog's showEvent loads its fields according
    // to ExportKind.
    frmExportXML->setWindowTitle(caption);
    frmExportXML->ExportKind = kind;
    frmExportXML->exec();
}
}  // namespace

void RegisterXmlExchange(TWndMain* window)
{
    // Each dialog is made only while its global is still null, so a second registration keeps the
    // existing dialogs.
    if (!frmExportXML)
        frmExportXML = new TfrmExportXML(window);
    if (!frmLoadXML)
        frmLoadXML = new TfrmLoadXML(window);
    if (!frmExportXMLFD)
        frmExportXMLFD = new TfrmExportXMLFD(window);
    if (!frmProgressFD)
        frmProgressFD = new TfrmProgressFD(window);
    if (window) {
        // The ribbon always opens the district variant; the dialog's radio buttons can still
        // switch it to blocks when the export starts.
        window->SetActionHandler(QStringLiteral("aDistrSCCostXML"), [] { ShowResultsExport(false); });
        window->SetActionHandler(QStringLiteral("aFdXML"), [] { frmExportXMLFD->exec(); });
    }
    SetOpenCostDictionaryExportHook([] { ShowCostDictionaryExport(); });
    SetOpenListLoadHook([](const ListLoadRequest& r) { return ShowListLoad(r.hasOldData, r.kladrPattern); });
}

void ShowResultsExport(bool byBlocks)
{
    ShowExport(byBlocks ? QStringLiteral("Экспорт данных участков в XML по кварталам")
                        : QStringLiteral("Экспорт данных участков в XML по районам"),
               byBlocks ? TfrmExportXML::ByBlocks : TfrmExportXML::ByDistricts);
}

void ShowCostDictionaryExport()
{
    ShowExport(QStringLiteral("Экспорт показателей в XML"), TfrmExportXML::CostDictionary);
}

double EnteredType6SpecificCost()
{
    // Only the exact text "1" turns the entered value on; anything else gives 0.
    if (GetProjectVar(QStringLiteral("UseEnterSCCost6")) != QLatin1String("1"))
        return 0;
    bool ok = false;
    // The C locale is used, so "12.5" parses but "12,5" fails and gives 0.
    const double value = QLocale::c().toDouble(GetProjectVar(QStringLiteral("EnterSCCost6")).trimmed(), &ok);
    return ok ? value : 0;
}

bool ShowListLoad(bool hasOldData, const QString& kladrPattern)
{
    frmLoadXML->HasOldData = hasOldData;
    frmLoadXML->KladrPattern = kladrPattern;
    frmLoadXML->exec();
    return frmLoadXML->Loaded;
}

}  // namespace velm
