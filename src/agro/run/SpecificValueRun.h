// The specific value (roubles per hectare) of the soil rows of a land user, or of every land user
// of a district: read the rows and the reference data, compute the normative yields and the
// inputs of the rotation search, value every row through its best land use and write the results
// back to `ZorPochvy`. Preparing and writing use the database; computing touches nothing but the
// run's own arrays, so it may run on a worker thread.
#pragma once

#include "agro/rotation/LandUse.h"
#include "platform/db/Connection.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <vector>

namespace velm::agro {

struct SpecificValueRequest {
    qint64 zorId = 0;     // a land user; 0 with a 13-character address code: every land user there
    QString addressCode;
};

// The rows of one land user within a run: they share its correction letters.
struct LandUserRows {
    qint64 zorId = 0;
    QString name;
    RotationRules rules = RotationRules::Standard();
    std::vector<int> rows;  // indices into the run's rows, in record order
};

// Identity of a soil row in `ZorPochvy`.
struct SoilRowKey {
    qint64 zorId = 0;
    qint64 regPochvaId = 0;
    int agroZoneNo = 0;
};

// The rows of the land users whose correction letters give the same rules: they are valued in
// one batch, so that every thread stays busy to the end of a district run.
struct RulesBatch {
    RotationRules rules = RotationRules::Standard();
    std::vector<int> rows;  // indices into the run's rows, in record order
};

struct ComputeOptions {
    int threads = 1;                              // 0: every core
    const std::atomic<bool>* cancel = nullptr;    // polled before each row
    // The row being valued is *rowsBefore + *rowProgress (1-based over the run): the batch writes
    // its own 1-based row, the run the rows of the batches before it.
    std::atomic<int>* rowProgress = &CalcUPKSZProgress;
    std::atomic<int>* rowsBefore = nullptr;
    SolverLibrary* library = nullptr;             // nullptr: the exact rotation search
    // Rows valued together (their inputs copied, their results gathered) at most; 0: a whole batch.
    int rowsPerGroup = 2048;
};

class SpecificValueRun {
public:
    // Reads and checks every input. A refused run (refusal() not empty) must not be computed.
    // A cancel heard between the steps of reading ends it there: the run is cancelled() and
    // is neither computed nor written.
    static SpecificValueRun Prepare(const db::Connection& c, const SpecificValueRequest& request,
                                    const std::atomic<bool>* cancel = nullptr);

    // Not empty: the message that refuses the run (capitalisation coefficient, sub-zones,
    // prices), listing what is missing.
    const QString& refusal() const { return refusal_; }
    // Error protocol of the yield calculation; rows not valued by calculation type 1 are there.
    const QString& protocol() const { return protocol_; }
    int rowCount() const { return int(keys_.size()); }
    const std::vector<LandUserRows>& landUsers() const { return landUsers_; }
    // What the rotation programs are made of, for comparisons of the ways to solve them.
    const std::vector<SoilRowData>& soilRows() const { return rows_; }
    const std::vector<SubZoneData>& subZones() const { return zones_; }
    const RotationSearchSettings& searchSettings() const { return search_; }
    double kk() const { return kk_; }

    // Values the rows on options.threads threads, batch after batch. The results do not depend
    // on the number of threads.
    void compute(const ComputeOptions& options);

    // Not empty when computing failed: nothing may be written.
    const QString& error() const { return error_; }
    bool cancelled() const { return cancelled_; }
    const SolveTally& tally() const { return tally_; }
    // One message about the programs the solver did not solve; empty when there were none.
    QString refusalReport() const;
    // Result of row i; valued is false for a row the run did not reach or does not value.
    const LandUseResult& result(int i) const { return results_[std::size_t(i)]; }
    // False for a row not valued by calculation type 1: it gets no specific value.
    bool valuedByType1(int i) const { return rows_[std::size_t(i)].suitability <= kSuitableGrassland; }

    // True for a row valued by calculation type 1 whose yields the calculation could not compute
    // (it stopped the row with a line of the error protocol): it has no specific value, since one
    // computed from yields of 0 would be the costs alone, a negative rent.
    bool noYields(int i) const { return valuedByType1(i) && !yieldsComputed_[std::size_t(i)]; }
    // True for a row that names no cost set the project holds: it is valued with costs of 0.
    bool withoutCostSet(int i) const { return withoutCostSet_[std::size_t(i)]; }
    // True for a valued row that has no usable land use: arable chosen without any rotation (no
    // length solved, or a soil for grassland only) because hayfield and pasture were worse still.
    // Such a row is stored as not valued, never with the placeholder value of the search.
    bool noUsableValue(int i) const;
    // True for a valued row whose specific value, as stored, is no figure the program keeps: not
    // finite, or 10^16 or more in magnitude (FigureLimits.h). It is stored as not valued. A
    // negative value within the range is the method's own result and is stored as computed.
    bool valueOutOfRange(int i) const;
    // True for a row stored with a negative specific value (the method allows it as computed).
    bool negativeValue(int i) const;
    // The rows stored without a value whatever the search found: not valued by calculation type 1,
    // without yields, without a usable land use, or with a value out of range.
    bool storedWithoutValue(int i) const {
        return !valuedByType1(i) || noYields(i) || noUsableValue(i) || valueOutOfRange(i);
    }
    // One protocol line per row left without a value for want of yields or of a usable land use,
    // and per row valued without a cost set; empty when there is none.
    QString rowsReport() const;

    // Writes, in one transaction, every row the run valued and clears the value of the rows not
    // valued by calculation type 1; rows a cancelled run did not reach stay as they were.
    // Writes nothing after an error. Returns the number of rows written with a value.
    int write(db::Connection& c) const;

private:
    QString refusal_;
    QString protocol_;
    double kk_ = 0.0;
    RotationSearchSettings search_;
    std::vector<SubZoneData> zones_;
    std::vector<SoilRowData> rows_;
    std::vector<SoilRowKey> keys_;
    std::vector<QString> codes_;
    std::vector<bool> yieldsComputed_;
    std::vector<bool> withoutCostSet_;
    std::vector<LandUserRows> landUsers_;
    std::vector<RulesBatch> batches_;

    std::vector<LandUseResult> results_;
    QString error_;
    bool cancelled_ = false;
    SolveTally tally_;
};

// How a whole calculation ended.
struct SpecificValueOutcome {
    enum Status { NothingToDo, Refused, Failed, Cancelled, Done };
    Status status = NothingToDo;
    int rowsWritten = 0;
    QString protocol;       // error protocol of the yield calculation
    QString solverReport;   // programs the solver did not solve, once for the run
    // The soil rows of the run and why those without a value have none.
    int rows = 0;
    int notByType1 = 0;     // not valued by calculation type 1 (their soil or suitability)
    int noYields = 0;       // their yields could not be computed (a line of the protocol each)
    int noUsableUse = 0;    // no usable land use
    int withoutCostSet = 0; // of the rows written with a value: valued without a cost set
    int negative = 0;       // of the rows written with a value: a negative value, stored as computed
    int outOfRange = 0;     // the value computed is no figure in range (a line of the protocol each)
    int notReached = 0;     // a cancelled run did not come to them
};

// What a finished or cancelled run says at its end: how many soil rows were valued of how many,
// and why the others were not; empty for a refused or failed run (it has said why already).
QString SpecificValueSummary(const SpecificValueOutcome& outcome);

// Runs the computation of a prepared run; the interface replaces it by a worker with its
// progress dialog. The default computes on the calling thread with the given options.
using ComputeStep = std::function<void(SpecificValueRun&)>;

// What the steps of a calculation left for the interface to report (RunSpecificValue).
struct SpecificValueWork {
    enum Stage { Reading, Computing, Writing, Ended };
    // Where the steps are; a progress display on another thread reads `run` only after Reading.
    std::atomic<int> stage{Reading};
    SpecificValueRun run;
    bool read = false;            // the inputs were read (the run may still be refused)
    std::exception_ptr dbError;   // reading or writing failed with it: nothing was written
    int rowsWritten = 0;
};

// Reads the inputs, computes through `compute` and writes on `c`, stopping at a refusal or an
// error. Shows nothing and changes no state of the data module, so that a worker may run it with
// a connection of its own; a `cancel` set while the inputs are read leaves every row unvalued.
void RunSpecificValue(db::Connection& c, const SpecificValueRequest& request, const ComputeStep& compute,
                      SpecificValueWork& work, const std::atomic<bool>* cancel = nullptr);

// On the interface thread, after the steps: reports a refusal or an error with an error box and
// the solver's refusals with one information box; records the operation "tbCalcSpecificCost"
// (begun at `start`) once the inputs were read; sets `SoilCostsCalculated` when values were written.
SpecificValueOutcome ReportSpecificValue(const SpecificValueWork& work, const QDateTime& start);

// The whole calculation on the open project (`dm`): prepare, compute, write; reports a refusal
// or an error with an error box and the solver's refusals with one information box; records the
// operation "tbCalcSpecificCost" once the inputs were read; sets `SoilCostsCalculated` when
// values were written.
SpecificValueOutcome CalcSpecificCost(const SpecificValueRequest& request, const ComputeStep& compute);
SpecificValueOutcome CalcSpecificCost(const SpecificValueRequest& request, const ComputeOptions& options = {});

// `SCCost` as it is stored: six significant digits.
double StoredSpecificValue(double value);

}  // namespace velm::agro
