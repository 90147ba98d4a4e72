#pragma once
// The writer behind ExportDataFund: the state of one run (connection, model, counters, the text
// of the file in hand) and its parts. The header parts and the file loop are in
// DataFundWriter.cpp, the three sections in DataFundSections.cpp.

#include "xml/exchange/DataFundExport.h"
#include "xml/exchange/DataFundModel.h"
#include "xml/exchange/DataFundText.h"

#include "platform/db/Connection.h"
#include "registers/calc/RegisterSettings.h"

#include <functional>

namespace velm::xml::exchange {

// What a section writes around the plots of one file.
enum class FdSection { Other, MarketValue, Modelling };

// The report of a market valuation: everything but the patronymic must be there.
struct FdReport {
    QString date, number, surname, first, patronymic, address, path, fileName;
};

class DataFundWriter {
public:
    DataFundWriter(const DataFundRequest& request, ExportObserver& observer);
    DataFundOutcome Run();

private:
    // Ends the log with the counters and returns the outcome.
    DataFundOutcome Counters();
    // One group or subgroup: the plots of its list, file after file.
    void WriteGroup(const FdGroup& group, const QString& path);
    void WriteOtherFiles(const FdGroup& group, const QString& path);
    void WriteMarketValueFiles(const FdGroup& group, const FdSubgroup* subgroup, const QString& path);
    void WriteModellingFiles(const FdGroup& group, const FdSubgroup& subgroup, const QString& path);
    // The file loop over the list: `open` and `close` write the section around each file's plots.
    void WriteFiles(const QString& path, db::Statement& list, const FdGroup& group, const FdSubgroup* subgroup,
                    bool factorValues, bool specificCost, const std::function<void()>& open,
                    const std::function<void()>& close);
    void WriteFile(const QString& fileName);
    // A file or folder of the hidden work folder by the name it gets in the fund folder, which
    // is what the user is told of.
    QString ShownPath(const QString& workPath) const;

    // Header parts.
    void WriteGeneralInformation();
    void WriteGroupsRealEstates();
    void WriteEvaluativeFactors();
    // Plots from the list's current row; true when rows remain for the next file.
    bool WriteRealEstates(db::Statement& list, const FdGroup& group, const FdSubgroup* subgroup, bool factorValues,
                          bool specificCost);
    void WritePlotFactors(const db::Statement& list, const FdSubgroup& subgroup);
    void WriteObjectAnalogues(const FdSubgroup& subgroup);
    void WriteFactorsModelling(const FdSubgroup& subgroup);

    db::Statement ListQuery(int calcType, const QString& condition);
    // The report of a type-2 or type-4 list; `found` says whether any plot held it whole.
    FdReport ReportOfType(int calcType, bool* found);
    // Why no plot of the list holds a whole report: the items none holds, in a few words each.
    QStringList ReportGapsOfType(int calcType);
    FdReport ReportOfSubgroup(const FdSubgroup& subgroup);
    // The log line of the first missing item of a report, naming the group ("№2") or the subgroup
    // (its name in quotes); empty when the report is complete. `reasons` gets every missing item
    // said in a few words.
    static QString MissingReportLine(const FdReport& report, const QString& group, QStringList* reasons = nullptr);
    // Notes the plots of a list that are not written, with why.
    void LeaveOut(const QString& which, int calcType, const QString& condition, const QString& reason);
    // Names the plots counted by countSql beyond the accounted ones (written or named already).
    void NameUnwritten(const QString& which, const QString& countSql, int accounted, const QString& reason);
    QString Condition(const FdSubgroup& subgroup) const;
    QString GroupId(const FdGroup& group, const FdSubgroup* subgroup) const;
    QString Date(const QDate& date) const { return date.toString(QStringLiteral("yyyy-MM-dd")); }
    bool Cancelled();

    const DataFundRequest& m_request;
    const DataFundSettings& m_settings;
    ExportObserver& m_observer;
    db::Connection m_connection;
    registers::RegisterSettings m_values;
    QString m_region;
    std::vector<FdSubgroup> m_subgroups;
    std::vector<FdFactor> m_factors;
    DataFundOutcome m_outcome;
    FdXmlText m_text;
    int m_fileNumber = 1;
    QString m_dateStamp;
    bool m_bandsToldOf = false;
    QString m_workFolder;   // the hidden folder the set is written into
    QString m_fundFolder;   // the name it takes when complete
};

}  // namespace velm::xml::exchange
