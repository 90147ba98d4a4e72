#pragma once
// The Excel and XML exchanges as the pages call them. The exchange subsystems set the hooks at
// start-up; until they have, the pages' exchange buttons stay disabled.
#include <QString>
#include <QStringList>
#include <functional>

namespace velm {
namespace db { class DataSet; }
namespace grid { class TTavDBGrid; }

// How an exported sheet is laid out for viewing and printing (the page's sheet callback).
// Rows and columns are 1-based; 0 leaves the setting alone.
struct ExcelSheetLayout {
    int freezeRow = 0;        // the panes are frozen at this cell (rows above and columns to
    int freezeColumn = 0;     // the left stay in view)
    bool landscape = false;
    int fitPagesWide = 0;     // fit to so many pages (zoom off); 0: no fitting
    int fitPagesTall = 0;
    QString repeatRows;       // printed at the top of every page ("$2:$2")
    QString repeatColumns;    // printed at the left of every page ("$A:$A")
};

// One export of a page's grid. The title names the workbook; the exchange replaces the
// characters that a file name may not hold.
struct ExcelExportRequest {
    QString title;
    grid::TTavDBGrid* grid = nullptr;
    QString folder;           // empty: the user chooses the file
    int rowFilter = 0;        // 0: all rows
    ExcelSheetLayout sheet;
    QString* writtenFile = nullptr;  // when set, receives the path of the file written or chosen
};

// One run of the import dialog.
struct ExcelImportRequest {
    int importKind = 0;
    db::DataSet* dataSet = nullptr;  // the page's dataset the rows go into
    bool hasOldData = false;
    QString addressText;
    QString kladrCode;
    // Run once, after the first file that stored at least one row (stale results are dropped
    // only when the load changed something).
    std::function<void()> afterRowsStored;
};

// One run of the list-for-rating load, started from the all-plots page.
struct ListLoadRequest {
    bool hasOldData = false;  // plots exist under the page's address
    QString kladrPattern;     // the LIKE pattern of the page's address code
};

// Exports the grid; false when the export was cancelled or failed.
using ExportGridToExcelHook = std::function<bool(const ExcelExportRequest&)>;
// Shows the import dialog modally; true when rows were loaded.
using OpenImportDialogHook = std::function<bool(const ExcelImportRequest&)>;

// Shows the list-load dialog modally; true when a load ran through all its files.
using OpenListLoadHook = std::function<bool(const ListLoadRequest&)>;

// Shows the export dialog of the cost dictionary ("Экспорт показателей в XML"), which writes
// the statistics by segment; the statistics pages call it.
using OpenCostDictionaryExportHook = std::function<void()>;

// One export action of a page, of one workbook or of a series: when the outermost batch ends,
// the user is told which files were written and into which folder, or that there was nothing to
// write. The exporter notes each file; an export outside any batch makes a batch of its own.
class ExcelExportBatch {
public:
    ExcelExportBatch();
    ~ExcelExportBatch();
    ExcelExportBatch(const ExcelExportBatch&) = delete;
    ExcelExportBatch& operator=(const ExcelExportBatch&) = delete;

    enum class FileEnd {
        Written,    // complete
        Partial,    // cancelled during its rows: kept with the rows written so far
        Discarded   // cancelled after its rows: not put in place
    };
    // Noted by the exporter while a batch is open (outside one nothing is kept).
    static void NoteFile(const QString& path, FileEnd end);
    // An export of the batch that stopped (cancelled, failed, its dialog closed): the user
    // knows already, so an action without files then ends without a word.
    static void NoteStop();
    // The end message of what was noted; empty when nothing is to be said.
    static QString EndMessage(const QStringList& written, const QString& partial, const QString& discarded,
                              bool stopped);
};

// The end message of an export that wrote `files` (complete) into one folder: their number, the
// folder and the names of the first of them; `cancelled` when the user stopped it.
QString WrittenFilesMessage(const QStringList& files, bool cancelled);

// The file an export's save dialog proposes for `name`: in the open project's folder (a name
// alone would put the dialog wherever the program happened to start).
QString ProposedExportFile(const QString& name);

// Each setter returns the previous hook (tests restore it).
ExportGridToExcelHook SetExportGridToExcelHook(ExportGridToExcelHook hook);
OpenImportDialogHook SetOpenImportDialogHook(OpenImportDialogHook hook);
OpenCostDictionaryExportHook SetOpenCostDictionaryExportHook(OpenCostDictionaryExportHook hook);
OpenListLoadHook SetOpenListLoadHook(OpenListLoadHook hook);
const ExportGridToExcelHook& ExportGridToExcel();
const OpenImportDialogHook& OpenImportDialog();
const OpenCostDictionaryExportHook& OpenCostDictionaryExport();
const OpenListLoadHook& OpenListLoad();

}  // namespace velm
