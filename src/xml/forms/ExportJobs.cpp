#include "xml/forms/ExportJobs.h"

#include "xml/forms/formExportXML.h"

#include "core/DataMode.h"
#include "core/ProjectVars.h"
#include "xml/exchange/CostDictionaryExport.h"
#include "xml/exchange/ExportText.h"
#include "xml/exchange/ResultsExport.h"
#include "registers/statistics/PlotValuesStamp.h"

#include <QLocale>

namespace velm {

using namespace xml::exchange;

namespace {

// Numbers of the project variables are stored with "."; a missing one reads as the fallback.
double NumberVar(const QString& name, double fallback = 0)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(GetProjectVar(name).trimmed(), &ok);
    return ok ? v : fallback;
}

// Decimals of the values written: the receiving schema takes at most four.
int Decimals(const QString& name)
{
    const int n = int(NumberVar(name, 2));
    return n < 0 ? 0 : (n > 4 ? 4 : n);
}

class WorkerProgress : public ExportObserver {
public:
    explicit WorkerProgress(XmlWorker& worker) : m_worker(worker) {}
    void Progress(int done, int total) override
    {
        m_worker.ShowProgress(done, total, QStringLiteral("Всего выгружено: %1 участков").arg(done));
    }
    bool Cancelled() override { return m_worker.Cancelled(); }

private:
    XmlWorker& m_worker;
};

}  // namespace

ExportHeader HeaderFromProject(const QString& dateMask)
{
    ExportHeader h;
    const auto date = [](const char* name) { return QDate::fromString(GetProjectVar(QLatin1String(name)), Qt::ISODate); };
    h.documentDate = date("DocumentDate");
    h.documentNo = GetProjectVar(QStringLiteral("DocumentN_doc"));
    h.documentName = GetProjectVar(QStringLiteral("DocumentName_Doc"));
    h.documentDateDoc = date("DocumentDate_Doc");
    h.senderKod = GetProjectVar(QStringLiteral("SenderKod"));
    h.senderName = GetProjectVar(QStringLiteral("SenderName"));
    h.senderAppointment = GetProjectVar(QStringLiteral("SenderAppointment"));
    h.senderFIO = GetProjectVar(QStringLiteral("SenderFIO"));
    h.senderEMail = GetProjectVar(QStringLiteral("SenderE_Mail"));
    h.senderTelephone = GetProjectVar(QStringLiteral("SenderTelephone"));
    h.recipientKod = GetProjectVar(QStringLiteral("RecipientKod"));
    h.recipientName = GetProjectVar(QStringLiteral("RecipientName"));
    h.dateFormat = QtDateFormat(DateMaskToFormat(dateMask));
    return h;
}

ExportJob ResultsJob(const TfrmExportXML& dialog, const QString& baseName)
{
    LandValuationSettings settings;
    settings.kind = dialog.ExportKind == TfrmExportXML::ByBlocks ? ByBlocks : ByDistricts;
    settings.baseName = baseName;
    settings.projectRegion = GetProjectVar(QStringLiteral("KLADR")).left(2);
    settings.splitByRegion = GetProjectVar(QStringLiteral("DivideXMLReg")) == QLatin1String("1");
    settings.lenSCCost = Decimals(QStringLiteral("LenSCCost"));
    settings.lenCost = Decimals(QStringLiteral("LenCost"));
    settings.header = HeaderFromProject(dialog.DateMask);
    registers::RegisterSettings results;
    results.lenSCCost = settings.lenSCCost;
    results.lenCost = settings.lenCost;
    results.typeCost6 = int(NumberVar(QStringLiteral("TypeCost6")));
    results.enterCost6 = NumberVar(QStringLiteral("EnterCost6"));
    results.enterSCCost6 = NumberVar(QStringLiteral("EnterSCCost6"));
    const QString dbPath = CurrentDBPath();

    ExportJob job;
    auto outcome = job.outcome;
    job.work = [=](XmlWorker& worker) {
        WorkerProgress progress(worker);
        const ExportOutcome done = ExportValuationResults(dbPath, settings, results, progress);
        outcome->files = done.files;
        outcome->lines = done.lines;
        outcome->cancelled = done.cancelled;
        outcome->count = done.rows;
    };
    return job;
}

QString CostDictionaryRefusalNow()
{
    return CostDictionaryRefusal(&registers::SegmentStatistics(), CurrentDBPath(),
                                 registers::PlotValuesStamp(dm->ADOConnection));
}

ExportJob CostDictionaryJob(const TfrmExportXML& dialog, const QString& baseName)
{
    // A copy: the page may build its statistics again once the dialog is closed.
    const DistrictStatTable table = registers::SegmentStatistics();
    const ExportHeader header = HeaderFromProject(dialog.DateMask);
    const int lenSCCost = Decimals(QStringLiteral("LenSCCost"));

    ExportJob job;
    auto outcome = job.outcome;
    job.work = [=](XmlWorker&) {
        outcome->files << ExportCostDictionary(table, header, lenSCCost, baseName);
        outcome->count = table.StatCount();
    };
    return job;
}

}  // namespace velm
