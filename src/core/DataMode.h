#pragma once
#include "platform/db/Connection.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <exception>
#include <utility>
#include <vector>

namespace velm {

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
    // Closes the connection (the shell's close, compaction and save-as commands).
    void CloseDatabase();
    bool Connected() const { return ADOConnection.isOpen(); }
    // The change-history tables Logs, Objects and Operations are present in the open database.
    bool HistoryAvailable() const { return Connected() && historyAvailable_; }

    // Shows a database error with the English table names replaced by their Russian captions;
    // returns the last table name found (empty when none).
    QString ShowDbError(const std::exception& e) const;
    // The translation itself, without showing anything.
    std::pair<QString, QString> TranslateDbMessage(const QString& message) const;

    // The window that receives WM_STATUS_TEXT and whose caption names the open database.
    void SetMainForm(QWidget* w) { mainForm_ = w; }
    QWidget* MainForm() const { return mainForm_; }

    db::Connection ADOConnection;
    std::array<bool, 10> RefreshPending{};
    bool DeleteOnCancel = false;
    int OldCalcNo = -1;
    int NewCalcNo = -1;
    std::vector<std::pair<QString, QString>> TableCaptions;

private:
    void DataModuleCreate();
    void ReadResultFlags();
    void ReadRotationLengths();

    QPointer<QWidget> mainForm_;
    bool historyAvailable_ = false;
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

// Full path of the current database.
QString CurrentDBPath();

// Converts a date mask written with the Russian capitals Г, Д, М into a date format
// ("ГГГГ-ММ-ДД" -> "yyyy-mm-dd"); blanks at both ends are removed, other characters stay.
QString DateMaskToFormat(const QString& mask);

}  // namespace velm
