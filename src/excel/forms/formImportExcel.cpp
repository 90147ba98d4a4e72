/*
 * Builds the dialog that imports per-plot data from spreadsheet files, along with the
 * add-or-replace question asked before loading into data that already exists. Choosing a file
 * reads a bounded preview on a thread of its own while a progress dialog runs modally; the preview
 * fills the grid and sets the ranges of the header-row and first-row spin boxes. The load button
 * runs the column mapping dialog on the header row's texts. It then calls StartLoad for one file
 * or for each workbook in the folder, each load run by an ImportThread whose protocol lines and
 * progress come back through signals. Each import kind keeps its last file and row choices,
 * restored when the dialog is shown for that kind.
 */
#include "formImportExcel.h"
#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formProgress.h"
#include "excel/import/ImportThread.h"
#include "excel/import/WorkbookReader.h"
#include "formRelationExcel.h"
#include "grid/TavDBGrid.h"
#include "platform/AppEvents.h"
#include "platform/AppMessageBox.h"
#include "platform/CountWords.h"
#include "platform/WorkFile.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

namespace velm {

// StartLoad creates frmLoadQuestion on first need. Each destructor below resets its pointer only
// when it points to the object being destroyed, so no dangling pointer is reused.
TfrmImportExcel* frmImportExcel = nullptr;
TfrmLoadQuestion* frmLoadQuestion = nullptr;

namespace {
// Besides the rows read when the whole table is not asked for, this is the upper bound of both row
// spin boxes, also in the whole view.
constexpr int kPreviewRows = 100;
// The rows "Отобразить всю таблицу" shows at most: a region's sheet of a million plots, read whole
// and copied cell by cell into the grid, took the program past 400 MB. The rest are counted.
constexpr int kWholePreviewRows = 10000;
// The columns the grid shows at most, more than any screen holds at their width; the rest are
// counted. A sheet 16,384 columns wide, each column a captioned grid column, kept the window busy
// for minutes.
constexpr int kPreviewColumns = 50;
// What the preview's cells may take in memory at most, texts cut as a protocol line quotes them:
// 100 rows of 16,384 numbers fit, so that every column's title reaches the column mapping; past
// it the rows are counted, not kept. A hundred rows of one shared text of a million characters
// took the window to 2 GB.
constexpr std::size_t kPreviewBytes = std::size_t(32) << 20;
// Passed to done by both close buttons and by a load that left no protocol lines; it differs from
// QDialog's Accepted (1) and Rejected (0).
constexpr int kCloseResult = 11;
}  // namespace

TfrmLoadQuestion::TfrmLoadQuestion(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLoadQuestion"));
    setWindowTitle(QStringLiteral("Загрузка данных"));
    rbDel = new QRadioButton(QStringLiteral("Удалить данные перед загрузкой"), this);
    rbDel->setObjectName(QStringLiteral("rbDel"));
    rbAdd = new QRadioButton(QStringLiteral("Добавить к имеющимся данным"), this);
    rbAdd->setObjectName(QStringLiteral("rbAdd"));
    // Adding is the default. StartLoad checks it again before each showing, so an earlier choice
    // to delete does not carry over.
    rbAdd->setChecked(true);
    bbOk = new QPushButton(QStringLiteral("OK"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(rbDel);
    l->addWidget(rbAdd);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    l->addLayout(buttons);
    connect(bbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmImportExcel::TfrmImportExcel(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmImportExcel"));
    baseCaption_ = QStringLiteral("Импорт данных по участкам из Excel");
    setWindowTitle(baseCaption_);
    resize(900, 600);
    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    auto* gbImport = new QGroupBox(QStringLiteral("Импортировать"), this);
    gbImport->setObjectName(QStringLiteral("gbImport"));
    edPath = new QLineEdit(gbImport);
    edPath->setReadOnly(true);
    named(edPath, "edPath");
    btGetPath = new QPushButton(QStringLiteral("..."), gbImport);
    named(btGetPath, "btGetPath");
    rbFile = new QRadioButton(QStringLiteral("Один файл"), gbImport);
    named(rbFile, "rbFile");
    rbFile->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Все файлы из папки"), gbImport);
    named(RadioButton2, "RadioButton2");
    udRowHeader = new QSpinBox(gbImport);
    named(udRowHeader, "udRowHeader");
    // Both spin boxes start disabled with one-value ranges. OpenPreview enables them, and
    // fillPreview and headerRowChanged set their ranges from the rows read.
    udRowHeader->setRange(1, 1);
    udRowHeader->setEnabled(false);
    udRowLoad = new QSpinBox(gbImport);
    named(udRowLoad, "udRowLoad");
    udRowLoad->setRange(2, 2);
    udRowLoad->setEnabled(false);
    btFormLoad = new QPushButton(QStringLiteral("Загрузить данные..."), gbImport);
    named(btFormLoad, "btFormLoad");
    btFormLoad->setEnabled(false);
    cbAllDoc = new QCheckBox(QStringLiteral("Отобразить всю таблицу"), gbImport);
    named(cbAllDoc, "cbAllDoc");

    auto* g = new QGridLayout(gbImport);
    g->addWidget(new QLabel(QStringLiteral("Расположение данных"), gbImport), 0, 0);
    g->addWidget(edPath, 0, 1, 1, 4);
    g->addWidget(btGetPath, 0, 5);
    g->addWidget(rbFile, 1, 1);
    g->addWidget(RadioButton2, 1, 2);
    g->addWidget(cbAllDoc, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Названия столбцов в строке №"), gbImport), 2, 0);
    g->addWidget(udRowHeader, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Загружать со строки №"), gbImport), 2, 2);
    g->addWidget(udRowLoad, 2, 3);
    g->addWidget(btFormLoad, 2, 5);

    PageControl = new QTabWidget(this);
    named(PageControl, "PageControl");
    TabSheet1 = named(new QWidget(PageControl), "TabSheet1");
    TabSheet2 = named(new QWidget(PageControl), "TabSheet2");
    PageControl->addTab(TabSheet1, QStringLiteral("Данные в таблице Excel"));
    PageControl->addTab(TabSheet2, QStringLiteral("Протокол загрузки"));

    PreviewGrid = new grid::TTavDBGrid(TabSheet1);
    named(PreviewGrid, "ExcelData");
    PreviewGrid->DefaultRowHeight = 18;
    bbClose2 = new QPushButton(QStringLiteral("Закрыть"), TabSheet1);
    named(bbClose2, "bbClose2");
    lbShownRows = new QLabel(TabSheet1);
    named(lbShownRows, "lbShownRows");
    lbShownRows->hide();
    lbShownColumns = new QLabel(TabSheet1);
    named(lbShownColumns, "lbShownColumns");
    lbShownColumns->hide();
    auto* t1 = new QVBoxLayout(TabSheet1);
    t1->addWidget(PreviewGrid, 1);
    auto* t1b = new QHBoxLayout;
    t1b->addWidget(lbShownRows);
    t1b->addWidget(lbShownColumns);
    t1b->addStretch();
    t1b->addWidget(bbClose2);
    t1->addLayout(t1b);

    lbProtocol = new ProtocolView(TabSheet2);
    named(lbProtocol, "lbProtocol");
    bbSaveProtocol = new QPushButton(QStringLiteral("Сохранить протокол..."), TabSheet2);
    named(bbSaveProtocol, "bbSaveProtocol");
    bbClose = new QPushButton(QStringLiteral("Закрыть"), TabSheet2);
    named(bbClose, "bbClose");
    auto* t2 = new QVBoxLayout(TabSheet2);
    t2->addWidget(lbProtocol, 1);
    auto* t2b = new QHBoxLayout;
    t2b->addStretch();
    t2b->addWidget(bbSaveProtocol);
    t2b->addWidget(bbClose);
    t2->addLayout(t2b);

    auto* l = new QVBoxLayout(this);
    l->addWidget(gbImport);
    l->addWidget(PageControl, 1);

    connect(btGetPath, &QPushButton::clicked, this, &TfrmImportExcel::btGetPathClick);
    connect(btFormLoad, &QPushButton::clicked, this, &TfrmImportExcel::btFormLoadClick);
    connect(bbSaveProtocol, &QPushButton::clicked, this, &TfrmImportExcel::bbSaveProtocolClick);
    connect(bbClose, &QPushButton::clicked, this, [this] { done(kCloseResult); });
    connect(bbClose2, &QPushButton::clicked, this, [this] { done(kCloseResult); });
    connect(cbAllDoc, &QCheckBox::toggled, this, &TfrmImportExcel::cbAllDocClick);
    connect(udRowHeader, &QSpinBox::valueChanged, this, &TfrmImportExcel::headerRowChanged);
    // Grid row r shows sheet row r, with fixed row 0 holding the column numbers, so the chosen
    // first data row becomes the current row.
    connect(udRowLoad, &QSpinBox::valueChanged, this, [this](int row) { PreviewGrid->SetRow(row); });
    // With no workbook read yet, this draws 15 numbered, empty columns and no data rows.
    fillPreview();
}

// The dialogs go with the window that owns them; the next window makes its own.
TfrmImportExcel::~TfrmImportExcel() {
    if (frmImportExcel == this) frmImportExcel = nullptr;
}

TfrmLoadQuestion::~TfrmLoadQuestion() {
    if (frmLoadQuestion == this) frmLoadQuestion = nullptr;
}

void TfrmImportExcel::UpdateCaption() {
    // An address appears in brackets after the base caption. done clears it, so the next showing
    // starts with the bare caption.
    setWindowTitle(AddressText.isEmpty() ? baseCaption_ : baseCaption_ + QStringLiteral(" [") + AddressText + QLatin1Char(']'));
}

// Returns at once when the kind did not change, so showing the dialog again for the same kind
// keeps its file, preview and protocol.
void TfrmImportExcel::takeUpPage() {
    if (ImportKind == shownKind_) return;
    // The outgoing kind's file and rows are kept only when a file was chosen; a negative
    // shownKind_ counts as no kind shown.
    if (shownKind_ >= 0 && !FilePath.isEmpty())
        pageFiles_[shownKind_] = {FilePath, udRowHeader->value(), udRowLoad->value()};
    shownKind_ = ImportKind;
    const PageFile last = pageFiles_.value(ImportKind);
    FilePath.clear();
    edPath->clear();
    lbProtocol->clearLines();
    udRowHeader->setValue(1);
    clearPreview();
    // A remembered file that was moved or deleted is dropped, leaving the form empty.
    if (last.path.isEmpty() || !QFileInfo(last.path).isFile()) return;
    edPath->setText(last.path);
    FilePath = last.path;
    // Rows are restored only after the preview succeeds, because the preview sets the spin box
    // ranges and would clamp earlier values. The header row goes first because its change moves
    // udRowLoad's range to start after it.
    if (!OpenPreview(last.path)) return;
    udRowHeader->setValue(last.headerRow);
    udRowLoad->setValue(last.firstRow);
}

void TfrmImportExcel::showEvent(QShowEvent* e) {
    takeUpPage();
    UpdateCaption();
    PageControl->setCurrentWidget(TabSheet1);
    // Close and save on the protocol page stay disabled until a load's worker finishes (see
    // StartLoad). The close button on the preview page stays usable.
    bbClose->setEnabled(false);
    bbSaveProtocol->setEnabled(false);
    QDialog::showEvent(e);
}

void TfrmImportExcel::closeEvent(QCloseEvent* e) { QDialog::closeEvent(e); }

void TfrmImportExcel::done(int r) {
    // done also receives accept and reject, so the address is cleared on every close.
    AddressText.clear();
    QDialog::done(r);
}

void TfrmImportExcel::btGetPathClick() {
    const QString filter = QStringLiteral("Файлы Excel (*.xls *.xlsx *.ods)");
    // When the dialog's own ChooseOpenFile is set, it takes the place of the shared file dialog.
    const QString path = ChooseOpenFile ? ChooseOpenFile(filter, edPath->text())
                                        : ::velm::ChooseOpenFile(this, edPath->text(), filter);
    if (path.isEmpty()) return;
    edPath->setText(path);
    FilePath = path;
    OpenPreview(path);
    PageControl->setCurrentWidget(TabSheet1);
}

void TfrmImportExcel::clearPreview() {
    preview_.reset();
    // The grid keeps the texts of cells it no longer shows: none of the last workbook's may stay.
    for (int r = 1; r < PreviewGrid->RowCount(); ++r)
        for (int c = 1; c < PreviewGrid->GetColCount(); ++c) PreviewGrid->SetCell(c, r, QString());
    // With preview_ gone, fillPreview shrinks the grid to 15 empty columns and no data rows.
    fillPreview();
    btFormLoad->setEnabled(false);
    udRowHeader->setEnabled(false);
    udRowLoad->setEnabled(false);
}

bool TfrmImportExcel::OpenPreview(const QString& path) {
    if (path.isEmpty()) return false;
    // Only the rows the preview shows are read, on a thread of its own: the window stays alive and
    // "Отмена" stops the reader. Cancelled, the preview stays as it was.
    const bool whole = cbAllDoc->isChecked();
    // The row bound follows the checkbox (10,000 or 100 rows), and kPreviewBytes bounds the cell
    // texts kept.
    const excel::SheetPart part{whole ? kWholePreviewRows : kPreviewRows, 0, whole, true, true, kPreviewBytes};
    TfrmProgress* p = progress();
    // The reader polls this flag through a pointer. Clearing it first keeps a cancel from an
    // earlier run from stopping this one.
    p->Cancelled = false;
    excel::SheetData sheet;
    QString failure;
    // The thread writes sheet and failure through references; both are read only after wait below
    // has returned.
    std::unique_ptr<QThread> reader(QThread::create([&] {
        try {
            sheet = excel::ReadWorkbook(path, &p->Cancelled, part);
        } catch (const excel::WorkbookError& e) {
            failure = e.text;
        } catch (const std::exception&) {
            // Any other standard exception is reported as running out of memory.
            failure = QStringLiteral("Файл \"%1\" не удалось прочитать: не хватило памяти.").arg(path);
        }
    }));
    // When the reader ends, a WorkerDoneEvent is posted to the progress dialog, whose modal exec
    // below this method waits on.
    connect(reader.get(), &QThread::finished, p, [p] { QCoreApplication::postEvent(p, new WorkerDoneEvent()); });
    p->setWindowTitle(QStringLiteral("Чтение файла: ") + QFileInfo(path).fileName());
    // A 0..0 range makes the bar show activity without a position, since the reader reports none.
    p->pb->setRange(0, 0);
    // Only ODS files get the label that names the conversion's time limit, which depends on the
    // file's size.
    p->Label->setText(excel::FormatOfFile(path) == excel::WorkbookFormat::Ods
                          ? QStringLiteral("Преобразование всего файла офисным пакетом (до %1)...")
                                .arg(excel::TimeLimitText(excel::OfficeTimeLimitSeconds(QFileInfo(path).size())))
                          : QStringLiteral("Чтение листа книги..."));
    reader->start();
    p->exec();
    // exec returns once the dialog closes, but the thread may still be running. wait makes sure
    // sheet and failure are final before they are read.
    reader->wait();
    // A cancel wins over any failure: the earlier preview and its spin boxes stay as they were.
    if (p->Cancelled) return false;
    if (!failure.isEmpty()) {
        // A failed read also drops the earlier preview, so no stale rows remain to be mapped.
        clearPreview();
        AppMessageBox(failure, MB_ERROR);
        return false;
    }
    preview_ = std::make_unique<excel::SheetData>(std::move(sheet));
    // cbAllDocClick and the row-count label consult previewWhole_.
    previewWhole_ = whole;
    fillPreview();
    btFormLoad->setEnabled(true);
    udRowHeader->setEnabled(true);
    udRowLoad->setEnabled(true);
    return true;
}

void TfrmImportExcel::cbAllDocClick() {
    // A preview of the first rows has no more to show: the whole table is read.
    if (cbAllDoc->isChecked() && preview_ && !previewWhole_ && preview_->rowCount() >= kPreviewRows &&
        !FilePath.isEmpty() && OpenPreview(FilePath))
        return;
    fillPreview();
}

void TfrmImportExcel::fillPreview() {
    const int inSheet = preview_ ? preview_->columnCount() : 15;
    // 16,384 columns in the sheet give 50 grid columns, and the label reports the rest.
    const int columns = std::min(inSheet, kPreviewColumns);
    const int mostRows = cbAllDoc->isChecked() ? kWholePreviewRows : kPreviewRows;
    // The checkbox's bound applies even to a preview read whole: after unchecking, 100 rows of a
    // 10,000-row preview are shown.
    const int rows = preview_ ? std::min(mostRows, preview_->rowCount()) : 0;
    const int inFile = preview_ ? preview_->rowsInFile() : 0;
    lbShownRows->setText(QStringLiteral("Показаны первые %1 из %2")
                             .arg(CountWords(rows, "строка", "строки", "строк"), QString::number(inFile)));
    // Also when the rows the preview may keep ended before the first hundred.
    lbShownRows->setVisible(rows < inFile && (previewWhole_ || rows < mostRows));
    lbShownColumns->setText(QStringLiteral("Показаны первые %1 из %2")
                                .arg(CountWords(columns, "столбец", "столбца", "столбцов"), QString::number(inSheet)));
    lbShownColumns->setVisible(columns < inSheet);
    grid::TTavDBGrid* g = PreviewGrid;
    // Only the cells filled last time are cleared, not the whole grid.
    for (const auto& [c, r] : shownCells_) g->SetCell(c, r, QString());
    shownCells_.clear();
    g->SetColCount(columns + 1);
    g->SetFixedRows(1);
    g->SetRowCount(rows + 1);
    g->Column(0)->Field.SetKind(grid::TTavField::KindRowNumber);
    g->Column(0)->Field.SetAlignment(2);
    g->SetColWidth(0, 30);
    for (int c = 1; c <= columns; ++c) {
        // Captions are column numbers from 1, since the sheet's own titles sit in whatever row the
        // user names.
        g->Column(c)->Field.SetCaption(QString::number(c));
        g->Column(c)->Field.SetAlignment(0);
        g->SetColWidth(c, 80);
    }
    // Only the cells that hold something: a row may reach the sheet's last column with one value.
    for (int r = 1; r <= rows; ++r)
        preview_->forEachCellOfRow(r, [&](int c) {
            // Cells past the shown columns are skipped but still counted in the sheet's column
            // count.
            if (c > columns) return;
            g->SetCell(c, r, preview_->text(r, c));
            // Kept so the next fill clears exactly these cells.
            shownCells_.emplace_back(c, r);
        });
    g->SetOptions(g->Options() | grid::goColSizing | grid::goTabs | grid::goDrawFocusSelected);
    // The header row lies inside the preview and above the first data row.
    const int lastHeader = std::max(1, std::min(kPreviewRows, rows - 1));
    udRowHeader->setRange(1, lastHeader);
    // Called directly because setRange may leave the value unchanged and emit no valueChanged,
    // while udRowLoad's range still has to follow the new row count.
    headerRowChanged(udRowHeader->value());
    g->viewport()->update();
}

void TfrmImportExcel::headerRowChanged(int row) {
    const int rows = PreviewGrid->RowCount() - 1;
    // For header row 1 and 40 rows, the first data row ranges over 2..40. With no rows, it stays
    // at 2..2.
    udRowLoad->setRange(row + 1, std::max(row + 1, std::min(kPreviewRows, rows)));
    if (row < PreviewGrid->RowCount()) PreviewGrid->SetRow(row);
}

QStringList TfrmImportExcel::previewHeaders() const {
    QStringList out;
    if (!preview_) return out;
    // Every column the preview read is taken, not only the 50 the grid shows, so each column's
    // title can be mapped.
    for (int c = 1; c <= preview_->columnCount(); ++c) out << preview_->text(udRowHeader->value(), c);
    return out;
}

TfrmProgress* TfrmImportExcel::progress() {
    // A shared progress window is used when one exists; otherwise the dialog makes its own once,
    // as its child.
    if (frmProgress) return frmProgress;
    if (!ownProgress_) ownProgress_ = new TfrmProgress(this);
    return ownProgress_;
}

void TfrmImportExcel::btFormLoadClick() {
    // Created once with this dialog as parent, so its pairs survive between loads.
    if (!frmRelationExcel) frmRelationExcel = new TfrmRelationExcel(this);
    // Pairs from the last accepted mapping are kept only while the target dataset is the same.
    if (ImportDataSet != mappedDataSet_) frmRelationExcel->ClearPairs();
    frmRelationExcel->SetSource(previewHeaders(), ImportDataSet);
    if (frmRelationExcel->exec() != QDialog::Accepted) return;
    mappedDataSet_ = ImportDataSet;
    // StoredRows adds up over every file of this load; StartLoad increases it.
    StoredRows = 0;
    // Taken from the mapping dialog; StartLoad asks about these results before the run's first
    // change.
    dropsPending_ = frmRelationExcel->StaleDrops;
    const excel::RelationList relations = frmRelationExcel->Relations;
    if (rbFile->isChecked()) {
        StartLoad(edPath->text(), relations, true);
    } else {
        const QDir folder = QFileInfo(edPath->text()).absoluteDir();
        QStringList skipped;
        bool first = true;
        // Files, hidden ones included, are taken in name order. Names that are not workbooks are
        // gathered and added to the protocol after all loads.
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (!excel::IsWorkbookFileName(name)) {
                skipped << QStringLiteral("*** Файл пропущен, это не книга Excel: ") + name;
                continue;
            }
            // A file the user declined or stopped is left as it is; the folder goes on.
            StartLoad(folder.filePath(name), relations, first);
            // Only the folder's first workbook clears the protocol and asks whether to delete. The
            // answer reaches the next files through deletePending_.
            first = false;
        }
        skipped.sort();
        lbProtocol->addLines(skipped);
        lbProtocol->finish();
    }
    // With no protocol lines to show, the dialog closes at once.
    if (lbProtocol->lineCount() == 0) done(kCloseResult);
}

void TfrmImportExcel::StartLoad(const QString& path, const excel::RelationList& relations, bool first) {
    if (path.isEmpty()) return;
    if (first) deletePending_ = false;
    if (first && HasOldData) {
        if (!frmLoadQuestion) frmLoadQuestion = new TfrmLoadQuestion(this);
        frmLoadQuestion->rbAdd->setChecked(true);
        // Declining loads nothing and leaves the protocol as it was.
        if (frmLoadQuestion->exec() != QDialog::Accepted) return;
        deletePending_ = frmLoadQuestion->rbDel->isChecked();
    }
    if (first) lbProtocol->clearLines();
    const QString name = QFileInfo(path).fileName();
    lbProtocol->add(QStringLiteral("*** Загрузка файла: ") + name);
    // Flushed so the file's heading shows before the worker's lines start to arrive.
    lbProtocol->flush();
    PageControl->setCurrentWidget(TabSheet2);

    excel::ImportJob job;
    job.kind = ImportKind;
    job.fileName = path;
    job.databasePath = CurrentDBPath();
    job.relations = relations;
    job.kladrCode = KladrCode;
    job.kladrPattern = KladrPattern;
    job.deleteOld = deletePending_;
    // Only results that are stored at this moment have their drop statements added.
    for (StaleResults r : dropsPending_)
        if (ResultsStored(r)) job.dropWithFirstChange << DropStatements(r);
    job.headerRow = udRowHeader->value();
    job.firstRow = udRowLoad->value();
    // One bound for the whole protocol of a load, whatever number of files it takes, and the rule
    // of every protocol window: the worker hands on no more lines than the protocol has room for,
    // then its last lines; it counts those between, and the protocol counts them with its own.
    static_assert(excel::ImportJob::kProtocolLines == ProtocolView::kShownLines);
    static_assert(excel::ImportJob::kProtocolTailLines == ProtocolView::kTailLines);
    // The worker gets the protocol's remaining room, so a folder's files share one bound.
    job.protocolLines = lbProtocol->room();

    TfrmProgress* p = progress();
    p->Cancelled = false;
    // Without statements to drop, no question is set and the run asks nothing.
    if (!job.dropWithFirstChange.isEmpty())
        // The question comes from the run's thread before its first change; "Нет" ends the run.
        job.agreeToFirstChange = [this, p] {
            bool agreed = true;
            // The worker thread blocks while the questions run on the dialog's thread, so agreed
            // is final when it is read. Asking stops at the first refusal.
            QMetaObject::invokeMethod(
                this,
                [&] {
                    for (StaleResults r : dropsPending_)
                        if (agreed && ResultsStored(r)) agreed = AskDropResults(r);
                },
                Qt::BlockingQueuedConnection);
            // A refusal also raises the cancel flag that the worker and the progress dialog share.
            if (!agreed) p->Cancelled = true;
            return agreed;
        };
    // The worker gets the dialog's cancel flag itself, so a cancel pressed in the progress dialog
    // reaches it directly.
    excel::ImportThread worker(job, p->Cancelled);
    connect(&worker, &excel::ImportThread::lineAdded, lbProtocol, &ProtocolView::add);
    connect(&worker, &excel::ImportThread::linesLeftOutTold, lbProtocol, &ProtocolView::countLeftOut);
    connect(&worker, &excel::ImportThread::rangeSet, p, [p](int maximum) { p->pb->setRange(0, maximum); });
    // The worker waits until its progress is shown: a cancel pressed on the shown figure stops
    // the run right there, before the next row.
    connect(
        &worker, &excel::ImportThread::progressed, p,
        [p](int position, const QString& label) {
            p->Label->setText(label);
            // The position is clamped, so a count past the range the worker set keeps the bar
            // full.
            p->pb->setValue(std::min(position, p->pb->maximum()));
        },
        Qt::BlockingQueuedConnection);
    connect(&worker, &QThread::finished, this, [this, p] {
        QCoreApplication::postEvent(p, new WorkerDoneEvent());
        // These stay disabled from showEvent until the first worker ends.
        bbClose->setEnabled(true);
        bbSaveProtocol->setEnabled(true);
    });
    p->setWindowTitle(QStringLiteral("Загрузка файла: ") + name);
    // A range of three steps is shown until the worker's rangeSet replaces it.
    p->pb->setRange(0, 3);
    p->pb->setValue(0);
    p->Label->setText(QStringLiteral("Инициализация... Может потребоваться несколько минут."));
    // The start time is recorded for the LogOperation call after the run.
    CurrentOperation.Begin(QDateTime::currentDateTime());
    worker.start();
    p->exec();
    worker.wait();
    // Lines the worker queued before it ended are delivered now, so the end-of-load line follows
    // them and does not come before them.
    QCoreApplication::sendPostedEvents(lbProtocol);
    QCoreApplication::sendPostedEvents(this);
    const excel::ImportOutcome& out = worker.outcome();
    // Every load ends its file's protocol with what became of the rows.
    if (excel::HasLoader(job.kind) && out.sheetRead && out.failure.isEmpty() && !out.cancelled)
        lbProtocol->add(excel::EndOfLoadLine(job, out));
    lbProtocol->finish();
    StoredRows += out.storedRows;
    // Once a file's sheet is read, later files of the folder are not told to delete again.
    if (out.sheetRead) deletePending_ = false;
    if (dm && dm->Connected()) {
        try {
            LogOperation(CurrentOperation, QString(), QStringLiteral("tbLoadExcel"), out.storedRows);
        } catch (const std::exception&) {
            // The audit trail must not turn a finished load into a failure.
        }
    }
    if (!out.failure.isEmpty()) AppMessageBox(QStringLiteral("Загрузка прервана: ") + out.failure, MB_ERROR);
    if (out.staleResultsDropped) {
        // Results are marked as dropped once, and clearing the list keeps later files of the
        // folder from dropping them again.
        for (StaleResults r : dropsPending_) ResultsDropped(r);
        dropsPending_.clear();
    }
    if (out.storedRows > 0 && AfterFirstStoredRow) {
        // The callback is moved out and cleared before it runs, so it runs once even if it sets
        // AfterFirstStoredRow again.
        const auto once = std::move(AfterFirstStoredRow);
        AfterFirstStoredRow = nullptr;
        once();
    }
}

QString TfrmImportExcel::SaveProtocol(const QString& path) {
    const QStringList lines = lbProtocol->lines();
    QStringEncoder encode("windows-1251");
    // Lines are joined with CRLF, the last included, and encoded as windows-1251.
    const QByteArray bytes = encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // The caller treats an empty returned text as success and any other as the message to show.
    return WriteWholeFile(path, bytes);
}

bool TfrmImportExcel::bbSaveProtocolClick() {
    const QString filter = QStringLiteral("Текстовые файлы (*.txt)");
    // A chooser set on the dialog takes the place of the shared save dialog.
    QString path = ChooseSaveFile ? ChooseSaveFile(filter) : ::velm::ChooseSaveFile(this, QString(), filter, QStringLiteral("txt"));
    if (path.isEmpty()) return false;
    // "log" becomes "log.txt", while "log.csv" keeps its own suffix.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
    if (const QString failed = SaveProtocol(path); !failed.isEmpty()) {
        AppMessageBox(failed, MB_ERROR);
        return false;
    }
    return true;
}

}  // namespace velm
