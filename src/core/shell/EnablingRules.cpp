/*
 * Turns flat facts about the shell and the visible page into maps from action and button object
 * names to enabled states, and formats two status texts. ActionRules reads only the connection,
 * login and admin flags. PageRules switches on the page and combines the page's dataset flags,
 * mostly some mix of an open dataset, records, browse state and admin rights. An empty map means
 * the page's buttons keep their state, so a page's early return leaves them as they were.
 */
#include "EnablingRules.h"
#include "ShellActions.h"
#include "platform/CountWords.h"
#include <algorithm>

namespace velm {

EnabledMap ActionRules(const ShellState& s) {
    // Both must hold: connected but not ready sets every entry of this map to false.
    const bool ready = s.connected && s.ready;
    EnabledMap m;
    m["aSaveAs"] = ready;
    m["aCompress"] = ready;
    // Deleting every plot changes data: the administrator's action.
    m["aDeleteAllParcels"] = ready && s.admin;
    m["aProperties"] = ready && s.admin;
    m["aUsers"] = ready && s.admin;
    m["aUserChange"] = ready;
    // History also needs its table, but not admin rights.
    m["aHistory"] = ready && s.historyOpen;
    // Every action marked pageAction follows readiness alone; a name equal to one set above would
    // overwrite that entry, since map assignment replaces.
    for (const ActionDef& def : ShellActionDefs())
        if (def.pageAction) m[QString::fromLatin1(def.name)] = ready;
    return m;
}

namespace {
// Pages that call this enable or disable the five file commands together with browse state, so
// none of them is offered while an edit or insert is pending on that page.
void fileCommands(EnabledMap& m, bool on) {
    for (const char* a : {"aNew", "aOpen", "aSaveAs", "aCompress", "aExit"}) m[QLatin1String(a)] = on;
}
}  // namespace

EnabledMap ParcelsPageRules(const PageFacts& f) { return PageRules(Page::Parcels, f); }

EnabledMap PageRules(Page page, const PageFacts& f) {
    EnabledMap m;
    // Short copies of the five PageFacts flags; the rest are read from f directly.
    const bool O = f.O, R = f.R, B = f.B, A = f.A, F = f.F;
    switch (page) {
    case Page::Parcels:
        // Unopened or frozen: the empty map leaves every Parcels button as it was, the file
        // commands included.
        if (!O || f.frozen) return {};
        fileCommands(m, B);
        m["tbEdit"] = m["tbDelete"] = m["tbDeleteAll"] = R && A;
        m["tbDistrictsLink"] = m["tbExportExcel"] = R && B;
        m["tbLoadExcel"] = B && A;
        m["tbLoadOKSData"] = R && A;
        m["tbViewMap"] = R;
        m["tbFilter.down"] = F;
        m["tbAdd"] = A;
        m["tbFind"] = R && B;
        // Enabled while a filter is set even with no records: F true and R false gives true, and
        // the filter button shows pressed.
        m["tbFilter"] = F || (R && B);
        m["tbModify"] = R && B && A;
        m["tbLoadXML"] = B && A;
        break;
    // No early return here: with O false every button below is present and false, and only
    // tbFilter.down still follows F.
    case Page::Analogs:
        m["tbAdd"] = O && A;
        m["tbDelete"] = m["tbDeleteAll"] = m["tbEdit"] = m["tbModify"] = O && R && A;
        m["tbImportExcel"] = O;
        m["tbLoadExcel"] = O && A;
        m["tbFilter.down"] = F;
        m["tbFind"] = m["tbFilter"] = O;
        break;
    case Page::AgroZone:
        m["tbAddZone"] = O && A;
        m["tbExportExcel2"] = O && R;
        // Reads the value just stored, so this is O && R && A.
        m["tbEditCrops"] = m["tbExportExcel2"] && A;
        m["tbDelZone"] = m["tbEditAgroZone"] = O && R && A;
        m["tbExportExcel"] = O && R;
        break;
    case Page::StatInfo:
        // StatInfo pages ignore O; tbSSInfoCheck is always on, and the export and graph buttons
        // wait for the grid to be built.
        m["tbSSInfo"] = A;
        m["tbSSInfoCheck"] = true;
        m["tbExportExcel"] = m["tbGraph"] = f.gridExists;
        break;
    case Page::StatInfo2:
    case Page::StatInfo3:
        m["tbSSInfo"] = true;
        m["tbExportExcel"] = m["tbGraph"] = f.gridExists;
        break;
    case Page::Zatraty:
        m["tbAdd"] = O && A;
        m["tbEdit"] = m["tbDelete"] = m["tbModify"] = O && R && A;
        m["tbExportExcel"] = O && R;
        break;
    case Page::RegPochvy:
        if (!O || f.frozen) return {};
        m["tbAdd"] = A;
        m["tbEdit"] = m["tbDelete"] = m["tbModify"] = R && A;
        m["tbImportExcel"] = m["tbFind"] = m["tbZI"] = m["tbZO"] = R && B;
        m["tbLoadExcel"] = B && A;
        m["tbFilter.down"] = f.filterSwitchOn;
        // Uses the dataset's own filter switch, not F: the switch on, or R && A through tbEdit,
        // and only in browse state.
        m["tbFilter"] = (f.filterSwitchOn || m["tbEdit"]) && B;
        fileCommands(m, B);
        break;
    case Page::VegetableCost:
        m["tbEdit"] = m["tbModify"] = O && R && A;
        m["tbExportExcel"] = O && R;
        m["tbLoadExcel"] = O && A;
        break;
    case Page::Zors:
        // Adding needs an address code in the picker, not an open dataset.
        m["tbAddZor"] = f.pickerHasCode && A;
        m["tbEditZor"] = O && R && A;
        m["tbDeleteZor"] = m["tbEditZor"] && A;
        m["tbExportExcel"] = O && R;
        break;
    case Page::ZorPochvy:
        if (!O || f.frozen) return {};
        m["tbAdd"] = f.landUserChosen && A;
        m["tbCalcSpecificCost"] = R && f.landUserChosen && A;
        m["tbCalcSpecificCost2"] = R && A;
        m["tbCalcSpecificCost3"] = f.landUserChosen && B && R && f.pickerHasCode && A;
        m["tbEdit"] = m["tbDelete"] = O && R && A;
        m["tbImportExcel"] = O && R && B;
        m["tbLoadExcel"] = A;
        m["tbFilter.down"] = F;
        // tbImportExcel is already O && R && B and O holds here, so find is R && B.
        m["tbFind"] = m["tbImportExcel"] && B;
        m["tbFilter"] = (F || m["tbImportExcel"]) && B;
        m["tbModify"] = m["tbEdit"] && B && A;
        m["frmKLADR"] = m["cbZors"] = B;
        fileCommands(m, B);
        break;
    case Page::Type1:
        if (!O) return {};
        m["tbEdit"] = m["tbModify"] = R && A;
        m["tbCalcAll"] = f.pickerHasCode && A;
        m["tbCalcSpecificCost"] = f.landUserChosen && A;
        m["tbImportExcel"] = m["tbFind"] = m["tbGraph"] = R;
        m["tbLoadExcel"] = A;
        m["tbFilter.down"] = F;
        m["tbFilter"] = F || R;
        m["tbCalcSpecificDescCost"] = f.addressTreeSelected && A;
        break;
    case Page::Groups: {
        // A leaf is a selected node without children; tbDelBreak below wants the opposite, a
        // selected node that has children.
        const bool leaf = f.nodeSelected && !f.nodeHasChildren;
        m["tbAddGroup"] = f.factorsHaveRecords && A;
        m["tbEditGroupName"] = m["tbDelGroup"] = f.groupingChosen && A;
        m["tbAddFactor"] = f.treeHasNodes && leaf && A;
        m["tbDelFactor"] = m["tbEditFactor"] = m["tbBuildGroups"] = f.newFactorsHaveRecords && leaf && A;
        m["tbDelBreak"] = f.newFactorsHaveRecords && f.nodeSelected && f.nodeHasChildren && A;
        m["tbAddRange"] = m["tbBuildGroups"] && f.newRangesOpen && A;
        // At least two ranges must exist: with newRangesCount 1 no range can be deleted even when
        // building is allowed.
        m["tbDelRange"] = m["tbBuildGroups"] && f.newRangesOpen && f.newRangesCount > 1 && A;
        m["tbEnterRange"] = m["tbBuildGroups"] && f.newRangesEditing && A;
        break;
    }
    case Page::Parcels3St:
        // Only admin rights decide these choosers and model switches.
        for (const char* c : {"cbEtalon", "cbStatModeling", "rbExpModel", "rbLinModel", "rbMulModel"}) m[QLatin1String(c)] = A;
        break;
    case Page::Factors:
        if (!O) return {};
        m["tbAdd"] = A;
        m["tbEdit"] = m["tbDelete"] = R && A;
        break;
    case Page::Type2:
        if (!O) return {};
        m["tbEdit"] = m["tbModify"] = R && A;
        m["tbFilter.down"] = F;
        m["tbFind"] = m["tbExportExcel"] = R;
        m["tbFilter"] = F || m["tbEdit"];
        m["tbLoadExcel"] = A;
        break;
    case Page::Type3:
        if (!O) return {};
        m["tbEdit"] = m["tbModify"] = R && A;
        m["tbCalcCost"] = f.groupingChosen && f.treeHasNodes && A;
        m["tbFilter.down"] = F;
        m["tbFind"] = m["tbExportExcel"] = m["tbExportExcel2"] = m["tbFind2"] = R;
        m["tbFilter"] = F || m["tbEdit"];
        m["tbLoadExcel"] = A;
        break;
    case Page::Type4:
        if (!O) return {};
        m["tbEdit"] = m["tbModify"] = R && A;
        m["tbFilter.down"] = F;
        m["tbFind"] = m["tbExportExcel"] = R;
        m["tbFilter"] = F || R;
        m["tbLoadExcel"] = A;
        break;
    case Page::Type5:
        if (!O) return {};
        m["tbEdit"] = m["tbCalcSCCost"] = R && A;
        m["tbFilter.down"] = F;
        m["tbFind"] = m["tbExportExcel"] = R;
        m["tbFilter"] = F || R;
        m["tbLoadExcel"] = A;
        break;
    case Page::Type6:
        if (!O) return {};
        // Editing is offered only while TypeCost6 equals 2.
        m["tbEdit"] = R && f.typeCost6 == 2 && A;
        m["tbFilter.down"] = F;
        m["tbFind"] = m["tbExportExcel"] = R;
        m["tbFilter"] = F || R;
        m["tbLoadExcel"] = A;
        break;
    case Page::Type7:
        if (!O) return {};
        m["tbFilter.down"] = F;
        m["tbFind"] = m["tbExportExcel"] = R;
        m["tbFilter"] = F || R;
        m["tbLoadExcel"] = A;
        break;
    case Page::Yields:
        if (!O) return {};
        m["tbExportExcel"] = m["tbViewBalansG"] = m["tbViewEcoInd"] = R;
        m["tbCalcData"] = R && A;
        break;
    case Page::ValDoxod:
        if (!O) return {};
        m["tbExportExcel"] = m["tbViewBalansG"] = m["tbViewEcoInd"] = R;
        break;
    }
    // Pages without an early return always yield a non-empty map, so their buttons are set even
    // with no dataset open.
    return m;
}

QString DatabaseSizeText(qint64 bytes) {
    // Whole units of 1,024,000 bytes, the rest dropped; the whole length, so that a file beyond
    // 4 GB is not shown as a small one.
    const quint64 mb = bytes > 0 ? quint64(bytes) / 1024000u : 0u;
    // For example 5,000,000 bytes gives 4, with the 904,000 left over dropped; zero or a negative
    // size gives 0.
    return QStringLiteral("Размер базы данных: %1 МБ").arg(mb);
}

// The wording is RecordCountWords's.
QString RecordCountText(qint64 count) { return RecordCountWords(count); }

}  // namespace velm
