#include "DataMode.h"
#include "ProjectVars.h"
#include "platform/AppEvents.h"
#include "platform/AppMessageBox.h"
#include "platform/AppSettings.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace velm {

Tdm* dm = nullptr;
QString CurrentDBName;
QString CurrentDBDir;
QString ComputerName;
QString WindowsUserName;
QString DatabaseUserName;
bool SoilCostsCalculated = false;
bool Type1CostsCalculated = false;
bool Type3CostsCalculated = false;
int nMinFields = 6;
int nMaxFields = 10;

QString CurrentDBPath() { return CurrentDBDir + CurrentDBName; }

Tdm::Tdm(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dm"));
    // Default folder and file of the open dialog, from the computer-wide settings.
    const QString dir = AppSettings::MachineValue(QStringLiteral("DBPath"));
    if (!dir.isNull()) CurrentDBDir = dir;
    const QString name = AppSettings::MachineValue(QStringLiteral("DBName"));
    if (!name.isNull()) CurrentDBName = name;
    DataModuleCreate();
}

Tdm::~Tdm() {
    ADOConnection.close();
    if (dm == this) dm = nullptr;
}

void Tdm::DataModuleCreate() {
    TableCaptions = {
        {QStringLiteral("RegPochvy"), QStringLiteral("Почвенные разности по региону")},
        {QStringLiteral("ZorPochvy"), QStringLiteral("Почвенные разности по землепользованию")},
        {QStringLiteral("AgroZones"), QStringLiteral("Агроклиматические подзоны")},
        {QStringLiteral("Zatraty"), QStringLiteral("Затраты на возделывание культур")},
        {QStringLiteral("Pochvy"), QStringLiteral("Типы и подтипы почв")},
        {QStringLiteral("Litology"), QStringLiteral("Литологическое строение почв")},
        {QStringLiteral("PriznakiPrigodn"), QStringLiteral("Признаки пригодности почв")},
    };
}

void Tdm::CloseDatabase() {
    ADOConnection.close();
    historyAvailable_ = false;
}

bool Tdm::OpenDatabase() {
    RefreshPending.fill(true);
    if (mainForm_) {
        StatusTextEvent ev(QStringLiteral("Открытие базы данных"));
        QCoreApplication::sendEvent(mainForm_, &ev);
    }
    CloseDatabase();
    const QString path = CurrentDBPath();
    if (!QFileInfo(path).isFile()) return false;

    try {
        ADOConnection.open(path, db::Connection::Mode::ReadWrite);
        // SQLite opens any file lazily: make sure it is a project database before going on.
        for (const char* table : {"Parcels", "ProjectData2", "ZorPochvy"}) {
            if (!ADOConnection.tableExists(QLatin1String(table)))
                throw std::runtime_error(std::string("no such table: ") + table);
        }
        // A project without its history tables still opens; it records no history.
        historyAvailable_ = ADOConnection.tableExists(QStringLiteral("Logs")) &&
                            ADOConnection.tableExists(QStringLiteral("Objects")) &&
                            ADOConnection.tableExists(QStringLiteral("Operations"));
    } catch (const std::exception&) {
        CloseDatabase();
        SoilCostsCalculated = Type1CostsCalculated = Type3CostsCalculated = false;
        AppMessageBox(QStringLiteral("Ошибка при соединении с базой кадастровой оценки."), MB_ERROR);
        return false;
    }

    if (mainForm_) mainForm_->setWindowTitle(QStringLiteral(" [") + CurrentDBName + QStringLiteral("]"));
    ReadResultFlags();
    ReadRotationLengths();
    return true;
}

void Tdm::ReadResultFlags() {
    auto any = [this](const char* sql) { return ADOConnection.scalar(QLatin1String(sql)).toLongLong() != 0; };
    SoilCostsCalculated = any("SELECT COUNT(ZorID) AS CalcData FROM ZorPochvy WHERE SCCost IS NOT NULL");
    Type1CostsCalculated = any("SELECT COUNT(ID) AS CalcData FROM Parcels WHERE CalcNo = 1 AND SCCost IS NOT NULL");
    Type3CostsCalculated = any("SELECT COUNT(ID) AS CalcData FROM Parcels WHERE CalcNo = 3 AND SCCost IS NOT NULL");
}

void Tdm::ReadRotationLengths() {
    auto read = [](const QString& name, int empty) {
        const QString text = GetProjectVar(name, false).trimmed();
        if (text.isEmpty()) return empty;
        bool ok = false;
        const int v = text.toInt(&ok);
        if (!ok) throw std::runtime_error(("'" + text + "' is not a valid integer value").toStdString());
        return v;
    };
    nMinFields = read(QStringLiteral("nMinFields"), 6);
    nMaxFields = read(QStringLiteral("nMaxFields"), 10);
}

std::pair<QString, QString> Tdm::TranslateDbMessage(const QString& message) const {
    QString text = message;
    QString last;
    for (const auto& [name, caption] : TableCaptions) {
        if (text.contains(name, Qt::CaseSensitive)) {
            text.replace(name, caption, Qt::CaseSensitive);
            last = name;
        }
    }
    return {text, last};
}

QString Tdm::ShowDbError(const std::exception& e) const {
    const auto [text, last] = TranslateDbMessage(QString::fromUtf8(e.what()));
    AppMessageBox(text, MB_ERROR);
    return last;
}

QString DateMaskToFormat(const QString& mask) {
    QString s = mask.trimmed();
    s.replace(QChar(u'Г'), QLatin1Char('y'));
    s.replace(QChar(u'Д'), QLatin1Char('d'));
    s.replace(QChar(u'М'), QLatin1Char('m'));
    return s;
}

}  // namespace velm
