/*
 * Turns the export dialog and the project variables into export jobs. HeaderFromDialog and
 * ResultsSettingsFromProject read the header and the results settings, while ResultsJob and
 * CostDictionaryJob collect every input on the calling thread. Each job then captures those inputs
 * by value in a work closure that runs later with an XmlWorker. The closure fills the job's
 * outcome, which reports the files, the messages and the counts. Once the job exists, it needs
 * neither the dialog nor the project variables.
 */
#include "xml/forms/ExportJobs.h"

#include "xml/forms/formExportXML.h"

#include "core/DataMode.h"
#include "core/ProjectVars.h"
#include "xml/exchange/CostDictionaryExport.h"
#include "xml/exchange/ExportText.h"
#include "xml/exchange/ResultsExport.h"
#include "registers/statistics/PlotValuesStamp.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>

namespace velm {

using namespace xml::exchange;

namespace {

// Numbers of the project variables are stored with "."; a missing one reads as the fallback.
double NumberVar(const QString& name, double fallback = 0)
{
    bool ok = false;
    // The C locale always reads "." as the decimal point, whatever the user's locale is. Text that
    // is empty or that does not parse gives the fallback.
    const double v = QLocale::c().toDouble(GetProjectVar(name).trimmed(), &ok);
    return ok ? v : fallback;
}

// Decimals of the values written: the receiving schema takes at most four.
int Decimals(const QString& name)
{
    // The value is truncated to an int and then clamped to the range 0 to 4, so "6" gives 4, "-1"
    // gives 0, and a missing value gives 2.
    const int n = int(NumberVar(name, 2));
    return n < 0 ? 0 : (n > 4 ? 4 : n);
}

class WorkerProgress : public ExportObserver {
public:
    explicit WorkerProgress(XmlWorker& worker) : m_worker(worker) {}
    void Progress(int done, int total) override
    {
        // The message shows the count of plots done so far, the same number that is passed as
        // done.
        m_worker.ShowProgress(done, total, QStringLiteral("Всего выгружено: %1"), done);
    }
    // The export polls this before each plot, so a cancel in the worker ends the run after the
    // current plot.
    bool Cancelled() override { return m_worker.Cancelled(); }

private:
    XmlWorker& m_worker;
};

}  // namespace

ExportHeader HeaderFromDialog(const TfrmExportXML& dialog)
{
    ExportHeader h;
    // Trimmed text keeps leading and trailing blanks typed into the dialog out of the header.
    const auto text = [](const QLineEdit* edit) { return edit->text().trimmed(); };
    h.documentDate = dialog.dtpDocumentDate->date();
    h.documentNo = text(dialog.edDocumentN_doc);
    h.documentName = text(dialog.edDocumentName_Doc);
    h.documentDateDoc = dialog.dtpDocumentDate_Doc->date();
    h.senderKod = text(dialog.edSenderKod);
    h.senderName = text(dialog.edSenderName);
    h.senderAppointment = text(dialog.edSenderAppointment);
    h.senderFIO = text(dialog.edSenderFIO);
    h.senderEMail = text(dialog.edSenderE_Mail);
    h.senderTelephone = text(dialog.edSenderTelephone);
    h.recipientKod = text(dialog.edRecipientKod);
    h.recipientName = text(dialog.edRecipientName);
    // The date format written into the files comes from the dialog's date mask.
    h.dateFormat = QtDateFormat(DateMaskToFormat(dialog.DateMask));
    return h;
}

registers::RegisterSettings ResultsSettingsFromProject()
{
    registers::RegisterSettings results;
    results.lenSCCost = Decimals(QStringLiteral("LenSCCost"));
    results.lenCost = Decimals(QStringLiteral("LenCost"));
    // A missing TypeCost6 reads as 0, so the query counts type 6 among the by-value types.
    results.typeCost6 = int(NumberVar(QStringLiteral("TypeCost6")));
    results.enterCost6 = NumberVar(QStringLiteral("EnterCost6"));
    results.enterSCCost6 = NumberVar(QStringLiteral("EnterSCCost6"));
    return results;
}

ExportJob ResultsJob(const TfrmExportXML& dialog, const QString& baseName)
{
    LandValuationSettings settings;
    // Any kind other than ByBlocks gives ByDistricts.
    settings.kind = dialog.ExportKind == TfrmExportXML::ByBlocks ? ByBlocks : ByDistricts;
    settings.baseName = baseName;
    // Only the first two characters of KLADR are kept, and an empty variable gives an empty
    // region.
    settings.projectRegion = GetProjectVar(QStringLiteral("KLADR")).left(2);
    settings.splitByRegion = dialog.cbDivXMLReg->isChecked();
    settings.lenSCCost = Decimals(QStringLiteral("LenSCCost"));
    settings.lenCost = Decimals(QStringLiteral("LenCost"));
    settings.header = HeaderFromDialog(dialog);
    const registers::RegisterSettings results = ResultsSettingsFromProject();
    // Everything the closure needs is read here, on the calling thread, and captured by value.
    const QString dbPath = CurrentDBPath();

    ExportJob job;
    // The closure writes through this copy of job.outcome, which points at the same outcome the
    // job carries.
    auto outcome = job.outcome;
    job.work = [=](XmlWorker& worker) {
        WorkerProgress progress(worker);
        // An exception from the export leaves the closure before any field is set, so the outcome
        // keeps its earlier contents.
        const ExportOutcome done = ExportValuationResults(dbPath, settings, results, progress);
        outcome->files = done.files;
        outcome->lines = done.lines;
        outcome->cancelled = done.cancelled;
        // count is the number of plots in the project, not the number written. Plots left out or
        // not reached after a cancel are counted as well.
        outcome->count = done.rows;
        outcome->zeroValued = done.zeroValued;
        outcome->leftOut = done.leftOut;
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
    const ExportHeader header = HeaderFromDialog(dialog);
    const int lenSCCost = Decimals(QStringLiteral("LenSCCost"));

    ExportJob job;
    auto outcome = job.outcome;
    job.work = [=](XmlWorker&) {
        // The refusal messages go into outcome->lines, and leftOut below is taken as their number.
        outcome->files << ExportCostDictionary(table, header, lenSCCost, baseName, &outcome->lines);
        // The count is taken from the copy of the table, not from the page's current statistics.
        outcome->count = table.StatCount();
        outcome->leftOut = int(outcome->lines.size());
    };
    return job;
}

}  // namespace velm
