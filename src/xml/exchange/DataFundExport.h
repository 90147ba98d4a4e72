#pragma once
// The export of the whole valuation project to the valuation data fund: one new folder per run,
// one subfolder per valuation group, and in each as many files "FD_GKO_<region>_<yyyymmdd>_<nnnn>.xml"
// of about 3.5 MB at most as the group's plots need. Every file repeats the contract, the groups
// and the factors, then holds the group's section: a plain list of plots (types 1, 5, 6, 7), a
// market-value report (types 2 and 4, subgroups valued by a reference plot) or a statistical
// model with its analogs and factor labels (subgroups valued by a model).

#include "xml/exchange/ResultsExport.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <vector>

namespace velm::xml::exchange {

struct FdAppraiser {
    QString surname, first, patronymic, organisation;
};

// The contract, report and executor data of the export dialog.
struct DataFundSettings {
    QDate valuationDate, docDate, started, stopped, reportDate;
    QString docNumber, docName;
    QString customerName, customerOgrn, customerAddress;
    bool juridic = true;  // the executor is a legal entity (else an individual entrepreneur)
    QString juridicName, juridicOgrn, juridicAddress;
    QString individualSurname, individualFirst, individualPatronymic, individualAddress;
    QString reportNumber;
    std::vector<FdAppraiser> appraisers;
};

// One run: the project, where to write, and what the interface thread gathered for it.
struct DataFundRequest {
    QString dbPath;       // the project file; the worker opens its own connection
    QString folder;       // the chosen folder; the run makes its own folder inside it
    QString kladr;        // the project's KLADR variable (its first two characters: the region)
    DataFundSettings settings;
    // The condition over Type3/Parcels of every subgroup (" WHERE (...)" or empty for all).
    std::map<qint64, QString> subgroupConditions;
    QDate today = QDate::currentDate();
    qint64 fileLimit = 3500000;  // a file is closed after the plot that takes it past this size
};

struct DataFundCounts {
    int parcels = 0, files = 0, groups = 0, formulas = 0, analogs = 0, documents = 0;
    int withoutValue = 0;  // plots written without their specific value (not calculated, no area)
};

struct DataFundOutcome {
    DataFundCounts counts;
    int plotsInProject = 0;
    QString folder;     // the folder of the run (empty when none was made)
    QStringList files;  // complete files written
    QStringList log;    // the lines of the run's log, the counters last
    bool cancelled = false;
    // The groups and subgroups whose plots were not written: "<which> (участков: n): <why>".
    QStringList leftOut;
    int plotsLeftOut = 0;
};

// What the run says at its end: the plots written with and without their specific value of
// the project's, and the groups left out with why; empty for an empty project.
QString DataFundEndMessage(const DataFundOutcome& outcome);

// The run. The set is written in a hidden work folder beside the result, which takes the run's
// folder name when the last file is written (a cancelled run's name says it is incomplete); a
// failure (database, file) throws with its message and leaves nothing, except a set that took
// its name when the disk then did not confirm the name (the message says so); the leftovers of
// a killed run go when the next run starts there.
DataFundOutcome ExportDataFund(const DataFundRequest& request, ExportObserver& observer);

// The folder of a run: "<project name>_FD_GKO" (with `suffix` after it), or with "_0002",
// "_0003", ... when taken.
QString DataFundFolderName(const QString& folder, const QString& projectFile, const QString& suffix = QString());

// Surname, first name and patronymic of a one-line full name (more words are dropped; several
// lines give three empty texts).
std::array<QString, 3> SplitFio(const QString& fullName);

// "УПКС = ..." of a stored model (aspCode 1 linear, 2 power, 3 exponential).
QString RatingModelText(int aspCode, const QStringList& factorColumns, const std::vector<double>& coefficients);

}  // namespace velm::xml::exchange
