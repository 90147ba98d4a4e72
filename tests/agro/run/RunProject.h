// A project database for the specific-value run: the template with the hand-made reference data
// of the calculation tests, opened through the data module, message boxes recorded.
#pragma once

#include "AgroFixture.h"
#include "AgroTestDb.h"
#include "TempDir.h"

#include "agro/rotation/SolverBridge.h"
#include "agro/run/SpecificValueRun.h"
#include "core/DataMode.h"
#include "platform/AppMessageBox.h"

#include <QStringList>

#include <memory>

class RunProject {
public:
    RunProject();
    ~RunProject();

    velm::db::Connection& db() { return velm::dm->ADOConnection; }
    void setVar(const QString& name, const QString& value);

    // A soil row of the land user: the mineral row of the fixture with the given code and
    // suitability sign (0: none), in the given sub-zone.
    velm::agro::SoilRow addRow(qint64 zorId, const QString& code, int priznakPrigodn = 1, int zone = 1,
                               double heightG = 25);
    // Marks every soil row with a value no run computes, to see which rows a run wrote.
    void markRows();
    QVariant field(const velm::agro::SoilRow& row, const QString& column);
    int logCount();

    TestDir dir;
    velm::agro::AgroReference reference = agrotest::MakeReference();
    std::unique_ptr<velm::Tdm> module;
    QStringList shown;
    velm::MessageBoxHook previousHook;
};

// The solver library built beside the tests.
velm::agro::SolverLibrary& Solver();
