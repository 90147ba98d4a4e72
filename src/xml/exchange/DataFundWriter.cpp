/*
 * Runs a whole data-fund export. It opens the project read-only, loads the type-3 subgroups and
 * the factors, and writes the seven groups into folders inside a hidden work folder. Files are
 * split once their text passes the request's size limit. It then counts the plots no file holds
 * and renames the work folder to the fund folder. The outcome's counters, log and leftOut list are
 * shared by every step and become the closing log and end message. m_fileNumber runs across all
 * files of a run, and m_text is cleared and refilled for each file.
 */
#include "xml/exchange/DataFundWriter.h"

#include "registers/calc/CostColumns.h"
#include "registers/calc/MinCostRule.h"
#include "registers/calc/RegisterList.h"
#include "excel/export/ExportLeftovers.h"
#include "platform/FileErrorText.h"
#include "platform/FileCalls.h"
#include "platform/WorkFile.h"
#include "platform/WriteTarget.h"
#include "platform/WorkFolders.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace velm::xml::exchange {

namespace {

const QString kCategoryCode = QStringLiteral("003001000000");
// Plots between progress reports within a list; Run also reports after each group.
constexpr int kProgressEvery = 50;

// Every failure of the run leaves it as this exception, carrying the message to show.
std::runtime_error Failure(const QString& message) { return std::runtime_error(message.toStdString()); }

QString FolderFailure(const QString& folder, int systemError)
{
    return QStringLiteral("Не удалось создать папку \"%1\": %2.")
        .arg(QDir::toNativeSeparators(folder), SystemErrorReason(systemError));
}

}  // namespace

// completeBaseName drops only the last suffix, so "project.db" gives "project_FD_GKO". The first
// try is the bare name; later ones add a four-digit number, so the second is
// "project_FD_GKO_0002". When FirstMadeName returns nothing, the "_9999" name is used.
QString DataFundFolderName(const QString& folder, const QString& projectFile, const QString& suffix)
{
    const QString base = QFileInfo(projectFile).completeBaseName() + QStringLiteral("_FD_GKO") + suffix;
    const QDir dir(folder);
    // The folder is new: whatever stands at a name (a folder, a file, a link) is passed over.
    const auto nameOf = [&](int n) {
        return dir.filePath(n == 1 ? base : base + QStringLiteral("_%1").arg(n, 4, 10, QLatin1Char('0')));
    };
    int number = 1;
    const QString name = FirstMadeName(nameOf, number, false);
    return name.isEmpty() ? nameOf(9999) : name;
}

// Error messages name a file where it will stand after the rename, not inside the hidden work
// folder.
QString DataFundWriter::ShownPath(const QString& workPath) const
{
    if (m_workFolder.isEmpty() || !workPath.startsWith(m_workFolder))
        return workPath;
    return m_fundFolder + workPath.mid(m_workFolder.size());
}

DataFundOutcome ExportDataFund(const DataFundRequest& request, ExportObserver& observer)
{
    return DataFundWriter(request, observer).Run();
}

DataFundWriter::DataFundWriter(const DataFundRequest& request, ExportObserver& observer)
    : m_request(request), m_settings(request.settings), m_observer(observer)
{
}

// Once the observer asks to stop, the flag stays set, so later checks agree even if the observer's
// answer changes.
bool DataFundWriter::Cancelled()
{
    if (!m_outcome.cancelled && m_observer.Cancelled())
        m_outcome.cancelled = true;
    return m_outcome.cancelled;
}

DataFundOutcome DataFundWriter::Run()
{
    // The connection is opened read-only, so the export never changes the project.
    m_connection.open(m_request.dbPath, db::Connection::Mode::ReadOnly);
    m_outcome.plotsInProject = m_connection.scalar(QStringLiteral("SELECT COUNT(ID) FROM Parcels")).toInt();
    m_values = registers::ReadRegisterSettings(m_connection);
    // Only the first two characters of the KLADR code are used. With none, the run only logs it
    // and returns the counters, without a folder or an exception.
    m_region = m_request.kladr.trimmed().left(2);
    if (m_region.isEmpty()) {
        m_outcome.log << QStringLiteral("Отсутствует КЛАДР региона!!!");
    } else {
        // The set is written into a hidden work folder beside the result and takes its name only
        // when its last file is written: a fund folder is always complete. What a killed run
        // left there goes first.
        excel::RemoveExportLeftovers(m_request.folder);
        // errno is cleared first so the value read next is the work folder's own failure.
        errno = 0;
        WorkFolder work(excel::ExportWorkFolderTemplate(m_request.folder));
        const int workFailure = errno;
        // Named before anything is written, so folder errors name the fund folder the user will
        // look for.
        m_fundFolder = DataFundFolderName(m_request.folder, m_request.dbPath);
        if (!work.isValid())
            throw Failure(FolderFailure(m_fundFolder, workFailure));
        m_workFolder = work.path();
        // The work folder is its owner's alone; the fund takes the permissions every folder made
        // here gets (those of its group folders), as the folder handed over.
        std::optional<QFile::Permissions> usual;
        m_subgroups = LoadDataFundSubgroups(m_connection);
        m_factors = LoadDataFundFactors(m_connection);
        for (const FdGroup& group : DataFundGroups()) {
            if (Cancelled())
                break;
            // The product name in the subfolder is what the receiving side expects.
            const QString path = work.path() + QStringLiteral("/ВЕЛМ (") + group.name + QLatin1Char(')');
            if (!QDir().mkpath(path))
                throw Failure(FolderFailure(ShownPath(path), errno));
            // The permissions of the first group folder made are kept to give to the renamed fund
            // folder.
            if (!usual) usual = QFileInfo(path).permissions();
            // The plots written or left out before this group. The difference afterwards is what
            // NameUnwritten subtracts from the group's table count.
            const int accounted = m_outcome.counts.parcels + m_outcome.plotsLeftOut;
            WriteGroup(group, path + QLatin1Char('/'));
            if (!Cancelled())
                NameUnwritten(QStringLiteral("группа №%1").arg(group.number),
                              QStringLiteral("SELECT COUNT(*) FROM Type%1").arg(group.number),
                              m_outcome.counts.parcels + m_outcome.plotsLeftOut - accounted,
                              QStringLiteral("не входят ни в одну выгружаемую подгруппу"));
            m_observer.Progress(m_outcome.counts.parcels, m_outcome.plotsInProject);
        }
        // Plots whose CalcNo is null or outside 1 to 7 belong to no Type table, so none were
        // accounted before.
        if (!Cancelled())
            NameUnwritten(QStringLiteral("без вида расчета"),
                          QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE CalcNo IS NULL OR CalcNo NOT BETWEEN 1 AND 7"),
                          0, QStringLiteral("не входят ни в одну группу"));
        // A cancelled run keeps its complete files under a name that says the set is incomplete;
        // one that wrote no file leaves no folder.
        if (m_outcome.cancelled && m_outcome.files.isEmpty()) {
            m_outcome.log << QStringLiteral("Выгрузка прервана: файлы не записаны.");
            return Counters();
        }
        // Chosen again after writing, with the cancelled suffix when needed, since the name found
        // at the start may be taken by now.
        m_outcome.folder = DataFundFolderName(m_request.folder, m_request.dbPath,
                                              m_outcome.cancelled ? QStringLiteral("_неполная") : QString());
        if (const QString refused = WriteTargetRefusal(m_outcome.folder); !refused.isEmpty())
            throw Failure(refused);
        // Each file's name is on the disk already (WorkFile); the group folders' names go there
        // before the set takes its name, and that name before the set counts as written.
        if (const int failure = SyncFolder(work.path()))
            throw Failure(FolderFailure(m_outcome.folder, failure));
        // After the rename nothing stands at the work path, so auto-removal is turned off next.
        if (::rename(QFile::encodeName(work.path()).constData(), QFile::encodeName(m_outcome.folder).constData()) != 0)
            throw Failure(FolderFailure(m_outcome.folder, errno));
        work.setAutoRemove(false);
        if (usual) QFile::setPermissions(m_outcome.folder, *usual);
        // Recorded paths point into the work folder; each is moved under the fund folder's name.
        for (QString& f : m_outcome.files)
            f = m_outcome.folder + f.mid(work.path().size());
        if (const int failure = SyncFolderOf(m_outcome.folder))
            throw Failure(QStringLiteral("Не удалось создать папку \"%1\": %2.")
                              .arg(QDir::toNativeSeparators(m_outcome.folder), UnconfirmedNameReason(failure)));
        if (m_outcome.cancelled)
            m_outcome.log << QStringLiteral("Выгрузка прервана: набор файлов неполный, папка названа \"%1\".")
                                 .arg(QFileInfo(m_outcome.folder).fileName());
    }
    return Counters();
}

// The table count minus the plots already accounted for this group; a count at or below 0 adds
// nothing.
void DataFundWriter::NameUnwritten(const QString& which, const QString& countSql, int accounted, const QString& reason)
{
    // Plots that no file holds and no line of the closing count names yet (the type-3 plots
    // outside every subgroup written, those without a calculation type) are named with why.
    const int plots = m_connection.scalar(countSql).toInt() - accounted;
    if (plots <= 0)
        return;
    m_outcome.plotsLeftOut += plots;
    m_outcome.leftOut << QStringLiteral("%1 (участков: %2): %3").arg(which).arg(plots).arg(reason);
}

// Appends the summary to the log on each call, so every path out of Run calls it once.
DataFundOutcome DataFundWriter::Counters()
{
    const DataFundCounts& n = m_outcome.counts;
    // `parcels` includes the plots written without a specific value, so they are subtracted from
    // the objects of valuation.
    m_outcome.log << QStringLiteral("Выгружено:") << QStringLiteral("Объектов оценки: %1").arg(n.parcels - n.withoutValue)
                  << QStringLiteral("Файлов XML: %1").arg(n.files) << QStringLiteral("Групп: %1").arg(n.groups)
                  << QStringLiteral("Формул: %1").arg(n.formulas) << QStringLiteral("Объектов-аналогов: %1").arg(n.analogs)
                  << QStringLiteral("Ссылок на приложенные документы: %1").arg(n.documents);
    if (n.withoutValue > 0)
        m_outcome.log << QStringLiteral("Записано без удельного показателя: %1").arg(n.withoutValue);
    if (!m_outcome.leftOut.isEmpty())
        m_outcome.log << QStringLiteral("Не выгружены:") << m_outcome.leftOut;
    if (!m_outcome.files.isEmpty())
        m_outcome.log << QStringLiteral("Файлы записаны в папку: %1").arg(QDir::toNativeSeparators(m_outcome.folder));
    return m_outcome;
}

QString DataFundEndMessage(const DataFundOutcome& o)
{
    // A project without plots gives no end message.
    if (o.plotsInProject == 0)
        return {};
    const DataFundCounts& n = o.counts;
    QString text = o.cancelled ? QStringLiteral("Выгрузка прервана.\n") : QString();
    text += QStringLiteral("Выгружено участков с удельным показателем: %1 из %2.").arg(n.parcels - n.withoutValue).arg(o.plotsInProject);
    if (n.withoutValue > 0)
        text += QStringLiteral("\nЗаписано без удельного показателя (не рассчитан или нет площади): %1.").arg(n.withoutValue);
    if (!o.leftOut.isEmpty())
        text += QStringLiteral("\nНе выгружены:\n") + o.leftOut.join(QLatin1Char('\n'));
    if (!o.files.isEmpty())
        text += QStringLiteral("\nПапка: %1").arg(QDir::toNativeSeparators(o.folder));
    return text;
}

// Every subgroup, including unusable ones, counts as a group.
void DataFundWriter::WriteGroup(const FdGroup& group, const QString& path)
{
    switch (group.number) {
    case 2:
    case 4:
        ++m_outcome.counts.groups;
        WriteMarketValueFiles(group, nullptr, path);
        break;
    case 3:
        for (const FdSubgroup& subgroup : m_subgroups) {
            if (Cancelled())
                break;
            ++m_outcome.counts.groups;
            // Checked first, so a reference-plot subgroup is never judged by `unusable`.
            if (subgroup.ByReferencePlot())
                WriteMarketValueFiles(group, &subgroup, path);
            else if (!subgroup.unusable.isEmpty()) {
                m_outcome.log << QStringLiteral("Подгруппа \"%1\" (ID %2): %3. Участки подгруппы не выгружены.")
                                     .arg(subgroup.name)
                                     .arg(subgroup.id)
                                     .arg(subgroup.unusable);
                // The request's conditions are searched directly: Condition would throw for a
                // subgroup without one, which is then only logged.
                if (const auto it = m_request.subgroupConditions.find(subgroup.id); it != m_request.subgroupConditions.end())
                    LeaveOut(QStringLiteral("подгруппа \"%1\"").arg(subgroup.name), group.number, it->second,
                             subgroup.unusable);
            } else
                WriteModellingFiles(group, subgroup, path);
        }
        break;
    default:
        ++m_outcome.counts.groups;
        WriteOtherFiles(group, path);
    }
}

// The minimum-cost expression is rebuilt on each call, but missing bands are logged once per run
// through m_bandsToldOf.
db::Statement DataFundWriter::ListQuery(int calcType, const QString& condition)
{
    const registers::MinCostExpression minCost =
        registers::MinCost6Expr(m_connection, m_values, registers::MinCostColumn(false));
    if (minCost.bandsMissing && !m_bandsToldOf) {
        m_bandsToldOf = true;
        m_outcome.log << registers::MissingBandsMessage();
    }
    const registers::CostLayers layers = registers::CostColumns(registers::CostFamily::AllParcels, m_values, minCost.sql);
    // Only the calculation type's own table name and the subgroup's condition (built from the
    // stored break ranges) go into the text.
    const QString table = QStringLiteral("Type%1").arg(calcType);
    // .arg(table, "%1") puts the table name in every %1 and a literal "%1" in place of %2, where
    // the cost columns go. That text and the cost layers go to LayeredSelect. `condition` is
    // appended as it stands.
    const QString base = QStringLiteral("SELECT %1.*, Parcels.CadastralNo AS PlotCadastralNo, Parcels.RazrIspDoc AS PlotUseDoc, "
                                        "Parcels.Elaboration AS PlotElaboration, Parcels.Area, Parcels.CalcNo, "
                                        "Parcels.Servitut, Parcels.ServitutPercent, %2 FROM %1 "
                                        "LEFT JOIN Parcels ON %1.ParcelID = Parcels.ID")
                             .arg(table, QStringLiteral("%1")) +
                         condition;
    // WriteRealEstates reads rows in this order and may split them across files.
    db::Statement st = m_connection.prepare(registers::LayeredSelect(base, layers) + QStringLiteral(" ORDER BY ParcelID"));
    registers::BindParams(st, minCost.params);
    return st;
}

// The only source of a subgroup's plot condition. Without one the run fails with the subgroup's
// name.
QString DataFundWriter::Condition(const FdSubgroup& subgroup) const
{
    const auto it = m_request.subgroupConditions.find(subgroup.id);
    if (it == m_request.subgroupConditions.end())
        throw Failure(QStringLiteral("Не определены участки подгруппы \"%1\".").arg(subgroup.name));
    return it->second;
}

QString DataFundWriter::GroupId(const FdGroup& group, const FdSubgroup* subgroup) const
{
    // A subgroup id of 15 gives "3015", and group 2 gives "2". right(12) keeps the last twelve
    // characters of a longer id.
    const QString id = subgroup ? QString::number(subgroup->id + 3000) : QString::number(group.number);
    return id.right(12);
}

// Each pass writes one file, starting from the row the list stands on. WriteRealEstates returns
// false once the list is used up or the run is cancelled. The file in progress is still closed and
// written then, so a cancelled list keeps the plots it reached. With region "50" and file number
// 3, the name ends "FD_GKO_50_<date>_0003.xml".
void DataFundWriter::WriteFiles(const QString& path, db::Statement& list, const FdGroup& group, const FdSubgroup* subgroup,
                                bool factorValues, bool specificCost, const std::function<void()>& open,
                                const std::function<void()>& close)
{
    m_dateStamp = QStringLiteral("_") + m_request.today.toString(QStringLiteral("yyyyMMdd"));
    bool more = true;
    while (more && !Cancelled()) {
        m_text.clear();
        m_text.Declaration();
        m_text.Open("FD_State_Cadastral_Valuation", {{"Version", QStringLiteral("02")}});
        WriteGeneralInformation();
        m_text.Open("Package");
        WriteGroupsRealEstates();
        WriteEvaluativeFactors();
        m_text.Open("Appraise");
        open();
        more = WriteRealEstates(list, group, subgroup, factorValues, specificCost);
        close();
        m_text.Close("Appraise");
        m_text.Close("Package");
        m_text.Close("FD_State_Cadastral_Valuation");
        WriteFile(path + QStringLiteral("FD_GKO_") + m_region + m_dateStamp +
                  QStringLiteral("_%1.xml").arg(m_fileNumber, 4, 10, QLatin1Char('0')));
        ++m_fileNumber;
    }
}

void DataFundWriter::WriteFile(const QString& fileName)
{
    // Written under a work name and renamed when whole: a short file never counts as written.
    WorkFile file(fileName);
    // A file in the work folder whose name the disk did not confirm goes with the work folder.
    if (!file.create() || file.write(m_text.bytes()) != m_text.size() || !file.commit())
        throw Failure(FileWriteFailure(ShownPath(fileName), file.tookName() ? SystemErrorReason(file.systemError()) : file.reason()));
    m_outcome.files << fileName;
    ++m_outcome.counts.files;
}

void DataFundWriter::WriteGeneralInformation()
{
    const DataFundSettings& s = m_settings;
    FdXmlText& t = m_text;
    t.Open("General_Information");
    t.Open("RegionsRF");
    t.Element("RegionRF", m_region);
    t.Close("RegionsRF");
    t.Open("Contract_Evaluation");
    t.Open("Details");
    t.Element("Date_Doc", Date(s.docDate));
    t.Element("N_Doc", s.docNumber.trimmed());
    if (!s.docName.trimmed().isEmpty())
        t.Element("Name", s.docName.trimmed());
    t.Open("Duration");
    t.Element("Started", Date(s.started));
    t.Element("Stopped", Date(s.stopped));
    t.Close("Duration");
    t.Close("Details");
    t.Open("Customer");
    t.Element("Name", s.customerName.trimmed());
    t.Element("Code_OGRN", s.customerOgrn.trimmed());
    t.Element("Address", s.customerAddress.trimmed());
    t.Close("Customer");
    t.Open("Administrant");
    if (s.juridic) {
        t.Open("Juridic");
        t.Element("Name", s.juridicName.trimmed());
        t.Element("Code_OGRN", s.juridicOgrn.trimmed());
        t.Element("Address", s.juridicAddress.trimmed());
        t.Close("Juridic");
    } else {
        t.Open("Individual");
        WriteFio(t, s.individualSurname, s.individualFirst, s.individualPatronymic, false);
        t.Element("Address", s.individualAddress.trimmed());
        t.Close("Individual");
    }
    t.Close("Administrant");
    t.Close("Contract_Evaluation");
    t.Open("Report_Details", {{"Date", Date(s.reportDate)}, {"Number", s.reportNumber.trimmed()}});
    t.Open("Appraisers");
    // An empty appraiser list still writes one Appraiser with empty parts, so the element is never
    // empty.
    const std::vector<FdAppraiser> none(1);
    for (const FdAppraiser& a : s.appraisers.empty() ? none : s.appraisers) {
        t.Open("Appraiser");
        WriteFio(t, a.surname, a.first, a.patronymic, false);
        t.Element("Name_Org", a.organisation.trimmed());
        t.Close("Appraiser");
    }
    t.Close("Appraisers");
    t.Close("Report_Details");
    t.Close("General_Information");
}

void DataFundWriter::WriteGroupsRealEstates()
{
    m_text.Open("Groups_Real_Estates");
    const auto one = [this](const QString& id, const QString& name) {
        m_text.Open("Group_Real_Estate");
        m_text.Element("ID_Group", id);
        m_text.Element("Name_Group", name);
        m_text.Close("Group_Real_Estate");
    };
    for (const FdGroup& group : DataFundGroups()) {
        // Type 3 is listed by its subgroups, with ids from GroupId; it is listed as one group only
        // when there are none. The list is repeated in every file.
        if (group.number == 3 && !m_subgroups.empty()) {
            for (const FdSubgroup& subgroup : m_subgroups)
                one(GroupId(group, &subgroup), subgroup.name);
        } else {
            one(GroupId(group, nullptr), group.name);
        }
    }
    m_text.Close("Groups_Real_Estates");
}

void DataFundWriter::WriteEvaluativeFactors()
{
    FdXmlText& t = m_text;
    t.Open("Evaluative_Factors");
    // Without loaded factors, one factor with id 0 is written so the list is never empty.
    if (m_factors.empty()) {
        t.Open("Evaluative_Factor", {{"Id_Factor", QStringLiteral("0")}, {"Type", QStringLiteral("2")}});
        t.Element("Name_Factor", QStringLiteral("_Кадастровая стоимость предыдущего тура"));
        t.Element("Name_Factor_Desc", QStringLiteral("Кадастровая стоимость предыдущего тура"));
        t.Element("Quantitative_Dimension", QStringLiteral("руб."));
        t.Close("Evaluative_Factor");
    }
    for (const FdFactor& f : m_factors) {
        // Type "2" marks a numeric factor and "1" a qualitative one, as in the placeholder above.
        t.Open("Evaluative_Factor", {{"Id_Factor", QString::number(f.id)}, {"Type", f.numeric ? QStringLiteral("2") : QStringLiteral("1")}});
        t.Element("Name_Factor", QStringLiteral("F") + QString::number(f.id));
        t.Element("Name_Factor_Desc", f.name);
        if (f.numeric) {
            t.Element("Quantitative_Dimension", f.unit);
        } else {
            t.Open("QualitativeValues");
            for (const FdFactorValue& v : f.values) {
                t.Open("QualitativeValue");
                t.Element("Qualitative_Id", QString::number(v.id));
                t.Element("Qualitative_Value", v.text);
                t.Close("QualitativeValue");
            }
            t.Close("QualitativeValues");
        }
        t.Close("Evaluative_Factor");
    }
    t.Close("Evaluative_Factors");
}

bool DataFundWriter::WriteRealEstates(db::Statement& list, const FdGroup& group, const FdSubgroup* subgroup,
                                      bool factorValues, bool specificCost)
{
    int cadastral = -1, useDoc = -1, note = -1, area = -1, specific = -1, ownValue = -1;
    // Columns are found by exact, case-sensitive name, unlike ColumnIndex.
    for (int i = 0; i < list.columnCount(); ++i) {
        const QString name = list.columnName(i);
        if (name == QLatin1String("PlotCadastralNo")) cadastral = i;
        else if (name == QLatin1String("PlotUseDoc")) useDoc = i;
        else if (name == QLatin1String("PlotElaboration")) note = i;
        else if (name == QLatin1String("Area")) area = i;
        else if (name == QLatin1String("TotalSCCost")) specific = i;
        else if (name == QLatin1String("Cost2")) ownValue = i;
    }
    FdXmlText& t = m_text;
    const QString groupId = GroupId(group, subgroup);
    const QString valuation = Date(m_settings.valuationDate);
    // The list already stands on a row, so every file holds at least one plot. The size is tested
    // after each plot, so a file can pass fileLimit by one plot's text.
    do {
        if (Cancelled())
            return false;
        DataFundCounts& n = m_outcome.counts;
        // `parcels` counts every plot begun, including those written without a specific value.
        if (++n.parcels % kProgressEvery == 0)
            m_observer.Progress(n.parcels, m_outcome.plotsInProject);
        const QString number = list.text(cadastral);
        t.Open("Real_Estate", {{"ID_Group", groupId}});
        t.Element("CadastralNumber", number);
        t.Element("Type", QStringLiteral("002001001000"));
        if (specificCost) {
            // A plot without a specific value is said in the log with the true reason, not written as 0.
            if (list.real(area) <= 0) {
                m_outcome.log << QStringLiteral("Участок %1: площадь не больше 0, удельный показатель не выгружен.").arg(number);
                ++n.withoutValue;
            } else if (list.isNull(specific)) {
                // The chain leaves a value that is no figure in range without one (CostColumns).
                m_outcome.log << (ownValue >= 0 && !list.isNull(ownValue)
                                      ? QStringLiteral("Участок %1: удельный показатель не вычисляется в допустимых пределах "
                                                       "(от 0 до 10^16), не выгружен.")
                                      : QStringLiteral("Участок %1: удельный показатель не рассчитан, не выгружен."))
                                         .arg(number);
                ++n.withoutValue;
            } else
                t.Empty("Specific_CadastralCost",
                        {{"Value", FixedNumber(list.real(specific), m_values.lenSCCost)}, {"Unit", QStringLiteral("1002")}});
        }
        // A plot without an area has none written (never "0.00", which would read as an area).
        if (!list.isNull(area) && list.real(area) > 0)
            t.Element("Area", FixedNumber(list.real(area), 2));
        t.Empty("Category", {{"Name", kCategoryCode}});
        t.Empty("Utilization", {{"Name_doc", list.text(useDoc)}, {"Name", group.code}});
        t.Open("Location");
        t.Element("Region", m_region);
        // The same elaboration text fills both Note and AnotherLocation.
        t.Element("Note", list.text(note));
        t.Close("Location");
        t.Element("AnotherLocation", list.text(note));
        t.Element("Date_valuation", valuation);
        // Only modelled subgroups ask for factor values, and only when the factors and the model's
        // columns are both loaded.
        if (factorValues && subgroup && !m_factors.empty() && !subgroup->model.factorColumns.isEmpty())
            WritePlotFactors(list, *subgroup);
        t.Close("Real_Estate");
        // True is returned only when a row remains, so the next file starts from it.
        if (!list.step())
            return false;
    } while (t.size() <= m_request.fileLimit);
    return true;
}

}  // namespace velm::xml::exchange
