#pragma once
// "Импорт данных по участкам из Excel": the dialog through which every page loads workbooks
// into its table: choose a file or a folder, preview the first sheet, name the header row and
// the first data row, pair the columns, load each workbook on a worker with a progress dialog,
// and read or save the protocol of the rows that were not loaded.
#include "core/ResultInvalidation.h"
#include "excel/import/ImportJob.h"
#include "excel/import/SheetData.h"
#include "platform/widgets/ProtocolView.h"
#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace velm {
namespace db { class DataSet; }
namespace grid { class TTavDBGrid; }
class TfrmProgress;

// "Загрузка данных": delete the old data first, or add to them.
class TfrmLoadQuestion : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLoadQuestion(QWidget* parent = nullptr);
    ~TfrmLoadQuestion() override;
    QRadioButton* rbDel;
    QRadioButton* rbAdd;
    QPushButton* bbOk;
    QPushButton* bbCancel;
};

class TfrmImportExcel : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImportExcel(QWidget* parent = nullptr);
    ~TfrmImportExcel() override;

    // Set by the calling page before it shows the dialog.
    int ImportKind = 0;
    db::DataSet* ImportDataSet = nullptr;
    bool HasOldData = false;
    QString AddressText;  // shown in the caption; emptied on close
    QString KladrCode;    // the chosen address (empty: the whole region)
    QString KladrPattern; // its LIKE pattern
    // Run once, after the first file of a load that stored at least one row (stale results of
    // the calculation are dropped only when the load changed something).
    std::function<void()> AfterFirstStoredRow;

    // Components.
    QLineEdit* edPath;
    QPushButton* btGetPath;
    QRadioButton* rbFile;
    QRadioButton* RadioButton2;
    QSpinBox* udRowHeader;
    QSpinBox* udRowLoad;
    QPushButton* btFormLoad;
    QCheckBox* cbAllDoc;
    QTabWidget* PageControl;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    grid::TTavDBGrid* PreviewGrid;
    QLabel* lbShownRows;  // "Показаны первые N строк из M" when the whole table is more than the grid shows
    QLabel* lbShownColumns;  // "Показаны первые N столбцов из M" when the sheet is wider than the grid shows
    QPushButton* bbClose2;
    ProtocolView* lbProtocol;
    QPushButton* bbSaveProtocol;
    QPushButton* bbClose;

    QString FilePath;
    // Rows stored by the last load (all its files).
    int StoredRows = 0;
    // Tests choose files here instead of the file dialogs.
    std::function<QString(const QString& filter, const QString& current)> ChooseOpenFile;
    std::function<QString(const QString& filter)> ChooseSaveFile;

    void UpdateCaption();
    void btGetPathClick();
    // Shows the workbook's first sheet in the preview (100 rows unless the whole table is asked),
    // read on a thread of its own while the progress dialog offers "Отмена". False when the file
    // was refused, which empties the preview (no rows of another workbook stay under its path),
    // or the read cancelled, which leaves it as it was.
    bool OpenPreview(const QString& path);
    void cbAllDocClick();
    void btFormLoadClick();
    // Loads one workbook; nothing when the delete-or-add question is refused. "Отмена" while it
    // runs ends this workbook's load only.
    void StartLoad(const QString& path, const excel::RelationList& relations, bool first);
    bool bbSaveProtocolClick();
    // Writes the protocol to a file: CR LF line ends, the Windows Cyrillic code page. Returns the
    // message naming the file and why it was not written; empty when written.
    QString SaveProtocol(const QString& path);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void fillPreview();
    // No workbook in the preview: its grid empty, nothing to load.
    void clearPreview();
    // Shown for another page than last time: the workbook, preview, rows and protocol of that
    // page go, and this page's last workbook (if any) comes back.
    void takeUpPage();
    void headerRowChanged(int row);
    TfrmProgress* progress();

    QStringList previewHeaders() const;

    QString baseCaption_;
    db::DataSet* mappedDataSet_ = nullptr;
    TfrmProgress* ownProgress_ = nullptr;
    // The user chose to delete the old data; it happens with the first workbook that is read.
    bool deletePending_ = false;
    // Stored results the user agreed to lose with the load in progress (at the column mapping's
    // "Загрузить"), still to be erased by its first change, in the transaction of that change.
    std::vector<StaleResults> dropsPending_;
    std::unique_ptr<excel::SheetData> preview_;
    bool previewWhole_ = false;  // the preview holds every row of the sheet, not just the first
    std::vector<std::pair<int, int>> shownCells_;  // grid cells (column, row) the preview filled
    // The last workbook of each page (by import kind), with its header row and first data row.
    struct PageFile {
        QString path;
        int headerRow = 1;
        int firstRow = 2;
    };
    QHash<int, PageFile> pageFiles_;
    int shownKind_ = -1;
};

extern TfrmImportExcel* frmImportExcel;
extern TfrmLoadQuestion* frmLoadQuestion;

}  // namespace velm
