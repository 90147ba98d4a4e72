#pragma once
#include <functional>
// What one import run is given: the workbook, the column pairs, the target kind and where the
// rows start; and what it reports back while it runs.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velm::excel {

// One pairing of a worksheet column with a field of the target dataset.
struct RELATION {
    int ExcelColumn = 0;  // 1-based (A = 1)
    QString FieldName;    // the field's name, which is also the target column's name
    // The column's title in the workbook the pair was made on. A workbook that gives this column
    // another title has another layout and is not loaded by this pair (empty: not checked).
    QString ExcelTitle;
};
using RelationList = std::vector<RELATION>;

// The import kinds: each selects one loader. Kinds 0, 8, 9, 10, 13 and above 19 select none.
namespace ImportKind {
enum : int {
    Parcels = 1,
    RegPochvy = 2,
    ZorPochvy = 3,
    RegZatraty = 4,
    Type3Factors = 5,
    Type2ByMapping = 6,
    Analogs = 7,
    Type1Links = 11,
    Type2Costs = 12,
    Type4Costs = 14,
    Type5Costs = 15,
    Type6Costs = 16,
    Type7Costs = 17,
    VegetableCosts = 18,
    Factors = 19,
};
}

struct ImportJob {
    int kind = 0;
    QString fileName;      // the workbook
    QString databasePath;  // the open valuation database; the run opens its own connection
    RelationList relations;
    QString kladrCode;     // address chosen on the page (empty: the whole region)
    QString kladrPattern;  // its LIKE pattern, bound as a parameter by the deletes before loading
    bool deleteOld = false;
    // Statements (fixed texts) that erase stored results this load makes stale: run once, in the
    // transaction of the run's first change (the delete before loading, or the first row that
    // changes what is stored, erased before the row's own writes); a run that changes nothing
    // runs none of them.
    QStringList dropWithFirstChange;
    // Asked (on the run's thread) before that first change is kept: false declines the change and
    // ends the run with nothing changed. Without it the change is agreed.
    std::function<bool()> agreeToFirstChange;
    int headerRow = 1;     // row of the column titles
    int firstRow = 2;      // first data row
    // The loader's first protocol lines handed on at most, and past them its last
    // kProtocolTailLines (where a run says what became of its last rows); the lines between are
    // only counted, and the protocol says how many were left out, before those last lines: the
    // rule of every protocol window. A sheet whose every row is refused must not take the
    // program's memory (nor the window's time) line by line.
    static constexpr int kProtocolLines = 5000;
    static constexpr int kProtocolTailLines = 50;
    int protocolLines = kProtocolLines;
};

// Receives what a run reports. Called on the thread that runs the import.
class ImportObserver {
public:
    virtual ~ImportObserver() = default;
    virtual void protocolLine(const QString& line) = 0;
    // Protocol lines the loader left out past its bound (ImportJob::protocolLines), told once,
    // before its last lines. By default the line "Не показано строк протокола: N (…)".
    virtual void linesLeftOut(int count);
    // The bar's range for the row loop: 0 .. maximum.
    virtual void progressRange(int maximum) = 0;
    virtual void progress(int position, const QString& label) = 0;
};

struct ImportOutcome {
    int storedRows = 0;  // rows actually stored by this run
    int lastRow = 0;     // the sheet row at which the row loop stopped
    bool cancelled = false;
    // The workbook was read and what the run did stands (a delete before loading could run; one
    // undone by a stop, a refusal before the first row or a commit that failed with nothing stored
    // waits for the next workbook).
    bool sheetRead = false;
    QString failure;     // why the run ended early (empty when it did not)
    bool staleResultsDropped = false;  // dropWithFirstChange ran and was committed
    // Of the rows stored, those that updated a plot and those that added one (loads into plots).
    std::optional<int> updatedPlots;
    std::optional<int> addedPlots;
    int rowsWithoutSegment = 0;  // plots stored without the segment their code names
    int rowsWithoutValue = 0;    // type-7 rows stored whose indexation gave a value of 0, not written
};

}  // namespace velm::excel
