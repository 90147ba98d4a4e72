#pragma once
#include "DataModuleHooks.h"
#include "platform/db/Command.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <optional>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace velm {

// Every dataset of the data module, in creation order.
#define VELM_DM_DATASETS(X)                                                                              \
    X(adsParcels) X(adtPochvy) X(adtLitology) X(adtPriznakiMeliorat) X(adtPriznakiPrigodn) X(adtPriznakiDop) \
    X(adtKoefK1) X(adtKoefK2) X(adtKoefK3) X(adtVegetables) X(adtAgroZones) X(adtVegetableCosts)         \
    X(adtUravnenia) X(adtMSostav) X(adtPriceCosts) X(adtCadastrToKLADR) X(adqZors) X(adsZorPochvy)       \
    X(adsCalcPochvy) X(adtKoefK11) X(adtKoefK5) X(adtKoefK6) X(adtT5_1) X(adtT5_2) X(adtT5_3)            \
    X(adtT5_4_5_6) X(adtT5_7) X(adtT5_8) X(adtT5_9) X(adtT5_10) X(adtT5_11) X(adtT5_12) X(adtT5_13)      \
    X(adtT5_14) X(adtT5_15) X(adtT5_16) X(adtT5_17) X(adtT5_18) X(adtFactors) X(adtGroups3)              \
    X(adsNewFactors) X(adsNewRanges) X(adsGroupFactors) X(adsType2) X(adsType5) X(adsType1) X(adtZatraty) \
    X(adsRegPochvy) X(adsType4) X(adsType6) X(adtProjectData) X(adsType7) X(adtLogs) X(adtObjects)        \
    X(adtOperations) X(adtFQValues) X(adtSegments) X(adtMejCosts) X(adtParcels3St) X(adsType3) X(adsAnalogs)

// The data sources that grids bind to.
#define VELM_DM_DATASOURCES(X)                                                                           \
    X(dsParcels) X(dsVegetables) X(dsAgroZones) X(dsVegetableCosts) X(dsPriceCosts) X(dsCadastrToKLADR)  \
    X(dsZors) X(dsZorPochvy) X(dsCalcPochvy) X(dsFactors) X(dsGroups3) X(dsNewFactors) X(dsNewRanges)    \
    X(dsGroupFactors) X(dsType2) X(dsType5) X(dsType1) X(dsZatraty) X(dsRegPochvy) X(dsType4) X(dsType6) \
    X(dsType7) X(dsLogs) X(dsFQValues) X(dsSegments) X(dsMejCosts) X(dsParcels3St) X(dsType3) X(dsAnalogs)

// What happens to the open project, for the windows that show its rows beside the pages: they
// close (or forget what they read) when it closes, before another project opens in its place.
class TProjectEvents : public QObject {
    Q_OBJECT
signals:
    // The open project is about to close; its datasets are still open.
    void Closing();
};

// The one notifier of the program.
TProjectEvents& ProjectEvents();

// The valuation data module: owns the connection to the open project database and the state
// that its validators and the shell share. One instance per run (`dm`).
class Tdm : public QObject {
    Q_OBJECT
public:
    explicit Tdm(QObject* parent = nullptr);
    ~Tdm() override;

    // Opens CurrentDBDir + CurrentDBName. False when the file is missing (nothing shown) or when
    // the connection or a dataset fails (the error is shown, the result flags are cleared).
    bool OpenDatabase();
    // Closes every dataset, then the connection (the shell's close, compaction and save-as
    // commands).
    void CloseDatabase();
    // Closes the project as a refused open does: what it failed with after the open (a page of
    // it unreadable or damaged) is no clean close, and the next open reads it whole.
    void RefuseOpenProject();
    // Closes every dataset and keeps the connection open. Open datasets hold prepared statements:
    // code that closes the connection itself (compaction swaps the file) must call this first,
    // or SQLite keeps the old file's connection alive and shares its journal with the new file.
    void CloseDataSets();
    bool Connected() const { return ADOConnection.isOpen(); }
    // Counts the opens of a project (the same file opened again counts too): what a page built
    // at run time for one open (its factor columns) is built anew for the next. Advanced where
    // the open drops the factor fields.
    quint64 OpenSerial() const { return openSerial_; }
    // The change-history tables Logs, Objects and Operations are present in the open database.
    bool HistoryAvailable() const { return Connected() && historyAvailable_; }

    // Shows a database error: an engine failure by its Russian text (followed by the caption of
    // the table it names, if any), any other message with the English table names replaced by
    // their Russian captions. Returns the last table name found (empty when none).
    QString ShowDbError(const std::exception& e) const;
    // The translation itself, without showing anything.
    std::pair<QString, QString> TranslateDbMessage(const QString& message) const;

    // The owner that receives WM_STATUS_TEXT and whose window title names the open database
    // (the main window; the data module knows it only as an object).
    void SetMainForm(QObject* owner) { mainForm_ = owner; }
    QObject* MainForm() const { return mainForm_; }

    // The dataset or data source of that component name, null when there is none.
    db::DataSet* DataSetByName(const QString& name) const;
    db::DataSource* DataSourceByName(const QString& name) const;
    // Every dataset of the data module in creation order (the scratch queries excluded).
    const std::vector<std::unique_ptr<db::DataSet>>& DataSets() const { return dataSets_; }

    db::Connection ADOConnection;
#define VELM_DM_MEMBER(n) db::DataSet* n = nullptr;
    VELM_DM_DATASETS(VELM_DM_MEMBER)
#undef VELM_DM_MEMBER
#define VELM_DM_MEMBER(n) db::DataSource* n = nullptr;
    VELM_DM_DATASOURCES(VELM_DM_MEMBER)
#undef VELM_DM_MEMBER
    // Scratch queries for SELECTs and the command for statements that return no rows.
    db::DataSet ADOQuery{&ADOConnection, QStringLiteral("ADOQuery")};
    db::DataSet ADOQuery2{&ADOConnection, QStringLiteral("ADOQuery2")};
    db::DataSet ADOQuery3{&ADOConnection, QStringLiteral("ADOQuery3")};
    db::Command ADOCommand{&ADOConnection, QStringLiteral("ADOCommand")};

    // What the handlers reach of the pages.
    DataModulePages Pages;

    std::array<bool, 10> RefreshPending{};
    bool DeleteOnCancel = false;
    int OldCalcNo = -1;
    int NewCalcNo = -1;
    std::vector<std::pair<QString, QString>> TableCaptions;

    // Arms the move of a plot's calculation-type row for the next write of that plot (its ID,
    // or -1 for a new plot); the move then happens in the same transaction as the write.
    void ArmCalcTypeMove(qint64 parcelId) { armedMove_ = parcelId; }
    void DisarmCalcTypeMove() { armedMove_.reset(); }
    // True (once) when the write of that plot is the armed one.
    bool TakeCalcTypeMove(qint64 parcelId) {
        if (!armedMove_ || *armedMove_ != parcelId) return false;
        armedMove_.reset();
        return true;
    }

private:
    void CreateComponents();
    void DataModuleCreate();
    void ReadResultFlagsAndRotationLengths();

    QPointer<QObject> mainForm_;
    bool historyAvailable_ = false;
    quint64 openSerial_ = 0;
    // The open project passed its checks and opened whole: its close is a clean one.
    bool openedWhole_ = false;
    // The open trusted the file without reading it whole: its clean close counts it.
    bool trustedOpen_ = false;
    // The changes by other programs seen in the file when the open ended.
    quint64 othersChangesAtOpen_ = 0;
    std::vector<std::unique_ptr<db::DataSet>> dataSets_;
    std::vector<std::unique_ptr<db::DataSource>> dataSources_;
    std::optional<qint64> armedMove_;
};

// Globals of the data module shared with the shell.
extern Tdm* dm;
extern QString CurrentDBName;   // file name of the current database, without folder
extern QString CurrentDBDir;    // folder of the current database, with trailing separator
extern QString ComputerName;
extern QString WindowsUserName;
extern QString DatabaseUserName;
extern bool SoilCostsCalculated;
extern bool Type1CostsCalculated;
extern bool Type3CostsCalculated;
extern int nMinFields;
extern int nMaxFields;
extern db::DataSet* CurrentDataSet;  // dataset of the visible page

// Shows the message (error icon) unless it is empty, puts the grid (when there is one) on the
// column of the field, focuses it and ends the current operation silently. Never returns.
[[noreturn]] void ShowFieldError(FieldErrorTarget* grid, const QString& message, const QString& fieldName);

// Removes the factor fields (FF<n>, FI<n>, VID<n>) of a dataset.
void RemoveFactorFields(db::DataSet& ds);

// Full path of the current database.
QString CurrentDBPath();

// Converts a date mask written with the Russian capitals Г, Д, М into a date format
// ("ГГГГ-ММ-ДД" -> "yyyy-mm-dd"); blanks at both ends are removed, other characters stay.
QString DateMaskToFormat(const QString& mask);

}  // namespace velm
