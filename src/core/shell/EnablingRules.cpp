#include "EnablingRules.h"
#include "ShellActions.h"

namespace velm {

EnabledMap ActionRules(const ShellState& s) {
    const bool ready = s.connected && s.ready;
    EnabledMap m;
    m["aSaveAs"] = ready;
    m["aCompress"] = ready;
    // Deleting every plot changes data: the administrator's action.
    m["aDeleteAllParcels"] = ready && s.admin;
    m["aProperties"] = ready && s.admin;
    m["aUsers"] = ready && s.admin;
    m["aUserChange"] = ready;
    m["aHistory"] = ready && s.historyOpen;
    for (const ActionSpec& spec : ShellActionSpecs())
        if (spec.pageAction) m[QString::fromLatin1(spec.name)] = ready;
    return m;
}

EnabledMap ParcelsPageRules(const PageFacts& f) {
    EnabledMap m;
    for (const char* a : {"aNew", "aOpen", "aSaveAs", "aCompress", "aExit"}) m[QLatin1String(a)] = f.B;
    m["tbEdit"] = f.R && f.A;
    m["tbDelete"] = m["tbEdit"];
    m["tbDeleteAll"] = m["tbEdit"];
    m["tbDistrictsLink"] = f.R && f.B;
    m["tbExportExcel"] = f.R && f.B;
    m["tbLoadExcel"] = f.B && f.A;
    m["tbLoadOKSData"] = f.R && f.A;
    m["tbViewMap"] = f.R;
    m["tbFilter.down"] = f.F;
    m["tbAdd"] = f.A;
    m["tbFind"] = f.R && f.B;
    m["tbFilter"] = f.F || (f.R && f.B);
    m["tbModify"] = f.R && f.B && f.A;
    m["tbLoadXML"] = f.B && f.A;
    return m;
}

QString DatabaseSizeText(qint64 bytes) {
    const quint64 mb = bytes > 0 ? quint64(bytes) / 1024000u : 0u;
    return QStringLiteral("Размер базы данных: %1 МБ").arg(mb);
}

QString RecordCountText(qint64 count) { return QStringLiteral("%1 записей").arg(count); }

}  // namespace velm
