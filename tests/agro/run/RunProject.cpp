/*
 * Writes a new project file from the template into the test's temporary folder, opens it through
 * the global data module and loads the hand-made reference data, so each test starts on the same
 * database. The order matters: the template must exist before OpenDatabase, and velm::dm must
 * point at the module before db(), setVar or InsertReference run. Message boxes are answered OK
 * and their texts kept in shown. The destructor closes the module, restores the previous hook and
 * sets the field limits to 6 and 10. Solver returns one library object shared by every test in the
 * process.
 */
#include "RunProject.h"
#include "VelmTestPaths.h"

#include "agro/rotation/SolverBridge.h"
#include "core/schema/TemplateFile.h"

#include <QFileInfo>

RunProject::RunProject() {
    const QString path = dir.file(QStringLiteral("run.velm"));
    velm::schema::WriteTemplate(path);
    // Answering OK keeps any message box from blocking the test; the previous hook is saved so the
    // destructor can put it back.
    previousHook = velm::SetMessageBoxHook([this](const QString& text, int) {
        shown << text;
        return int(velm::ID_OK);
    });
    module = std::make_unique<velm::Tdm>();
    velm::dm = module.get();
    velm::CurrentDBDir = QFileInfo(path).absolutePath() + QLatin1Char('/');
    velm::CurrentDBName = QFileInfo(path).fileName();
    if (!velm::dm->OpenDatabase()) throw std::runtime_error("project not opened");
    agrotest::InsertReference(db(), reference);
    // setVar only updates an existing ProjectData2 row, so a name the template lacks is silently
    // left unset.
    setVar(QStringLiteral("KK"), QStringLiteral("0.05"));
    setVar(QStringLiteral("PP"), QStringLiteral("15"));
    // The destructor sets these to 6 and 10, not to whatever they held before.
    velm::nMinFields = 4;
    velm::nMaxFields = 4;
    velm::SoilCostsCalculated = false;
}

RunProject::~RunProject() {
    module.reset();
    velm::dm = nullptr;
    velm::SetMessageBoxHook(previousHook);
    velm::nMinFields = 6;
    velm::nMaxFields = 10;
}

void RunProject::setVar(const QString& name, const QString& value) {
    db().exec(QStringLiteral("UPDATE ProjectData2 SET VarValue = ?2 WHERE VarName = ?1"), {name, value});
}

velm::agro::SoilRow RunProject::addRow(qint64 zorId, const QString& code, int priznakPrigodn, int zone,
                                       double heightG) {
    velm::agro::SoilRow row = agrotest::MakeMineralRow();
    row.zorId = zorId;
    row.code = code;
    row.agroZoneNo = zone;
    // The height is truncated to an int, so 25.9 is stored as 25.
    row.heightG = int(heightG);
    // A suitability sign of 0 means the row has none, so the optional is cleared rather than set
    // to 0.
    if (priznakPrigodn) row.priznakPrigodnId = priznakPrigodn;
    else row.priznakPrigodnId.reset();
    agrotest::InsertSoilRow(db(), row);
    return row;
}

void RunProject::markRows() {
    db().exec(QStringLiteral("UPDATE ZorPochvy SET SCCost = -7, CalcPrigodn = 9, VP1 = 7, VY1 = 7"));
}

QVariant RunProject::field(const velm::agro::SoilRow& row, const QString& column) {
    // Column names cannot be bound as parameters, so the name is quoted into the text. The row is
    // found by land user, soil variety and sub-zone.
    return db().scalar(QStringLiteral("SELECT %1 FROM ZorPochvy WHERE ZorID = ?1 AND RegPochvaID = ?2 AND "
                                      "AgroZoneNo = ?3").arg(velm::db::quoteIdentifier(column)),
                       {row.zorId, row.regPochvaId, row.agroZoneNo});
}

int RunProject::logCount() {
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM Logs JOIN Operations ON Logs.OperationID = "
                                      "Operations.ID WHERE Operations.ProgName = 'tbCalcSpecificCost'"))
        .toInt();
}

velm::agro::SolverLibrary& Solver() {
    // The library is loaded on the first call and then reused by every later caller.
    static velm::agro::SolverLibrary library(QStringLiteral(VELM_BIN_DIR "/libDUD3.so"));
    return library;
}
