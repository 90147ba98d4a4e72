#include "XlsxWorkbook.h"
#include "platform/db/DisplayFormat.h"
#include "platform/FileErrorText.h"
#include "ExportLeftovers.h"
#include "platform/WorkFile.h"
#include "platform/WriteTarget.h"
#include "platform/WorkFolders.h"
#include <QFileInfo>
#include <QObject>
#include <cerrno>
#include <cmath>
#include <xlsxwriter.h>

namespace velm::excel {

namespace {
std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

bool tooLongForCell(const QString& text) { return text.size() > kMaxCellTextLength; }

// The text as a cell holds it: cut to kMaxCellTextLength on a whole character (a surrogate
// pair is never split).
QByteArray cellText(const QString& text) {
    if (!tooLongForCell(text)) return text.toUtf8();
    qsizetype keep = kMaxCellTextLength;
    if (text.at(keep - 1).isHighSurrogate()) --keep;
    return text.left(keep).toUtf8();
}
// The writer names only the kind of its failure (its zip layer's "ZIP_ERRNO" among them); the
// disk's own reason is the system error it left behind.
QString writerFailureReason(lxw_error err, int systemError) {
    if (err == LXW_ERROR_MEMORY_MALLOC_FAILED) return SystemErrorReason(ENOMEM);
    if (systemError != 0) return SystemErrorReason(systemError);
    return QStringLiteral("ошибка программы записи книги %1").arg(int(err));
}
}  // namespace

XlsxWorkbook::XlsxWorkbook(const QString& path, const Options& options) : path_(path) {
    lxw_workbook_options o{};
    o.constant_memory = options.constantMemory ? LXW_TRUE : LXW_FALSE;
    if (!options.tempFolder.isEmpty()) {
        tmp_ = utf8(options.tempFolder);
        o.tmpdir = tmp_.data();
    }
    // A name that must not be written over gets no book at all.
    if (const QString problem = WriteTargetProblem(path); !problem.isEmpty()) {
        fail(problem);
        return;
    }
    // The book is written in a work folder of its own beside the name (the library opens its
    // file by name: in a folder only this process made, nobody else's link is there) and takes
    // the name when it is whole: an old file of that name stays until then.
    // A device at the name is written straight: there is nothing to keep.
    errno = 0;
    if (IsSpecialFile(path)) {
        book_ = path;
    } else {
        work_ = std::make_unique<WorkFolder>(ExportWorkFolderTemplate(QFileInfo(path).absolutePath()));
        if (!work_->isValid()) {
            fail(SystemErrorReason(errno == 0 ? EACCES : errno));
            return;
        }
        book_ = work_->filePath(QStringLiteral("book.xlsx"));
    }
    errno = 0;
    wb_ = workbook_new_opt(utf8(book_).c_str(), &o);
    if (!wb_) fail(errno == 0 ? SystemErrorReason(ENOMEM) : SystemErrorReason(errno));
}

XlsxWorkbook::~XlsxWorkbook() {
    if (wb_) workbook_close(wb_);   // an abandoned book still frees its memory
}

XlsxSheet& XlsxWorkbook::addSheet(const QString& name) {
    const std::string n = utf8(name);
    lxw_worksheet* ws = workbook_add_worksheet(wb_, name.isEmpty() ? nullptr : n.c_str());
    sheets_.push_back(std::unique_ptr<XlsxSheet>(new XlsxSheet(this, ws)));
    return *sheets_.back();
}

bool XlsxWorkbook::close() {
    if (!wb_) return false;
    errno = 0;
    const lxw_error err = workbook_close(wb_);
    const int systemError = errno;
    wb_ = nullptr;
    if (err != LXW_NO_ERROR) {
        fail(writerFailureReason(err, systemError));
        return false;
    }
    if (!work_) return true;
    if (const QString reason = PutFinishedFile(book_, path_); !reason.isEmpty()) {
        fail(reason);
        return false;
    }
    return true;
}

void XlsxWorkbook::fail(const QString& reason) {
    reason_ = reason;
    error_ = FileWriteFailure(path_, reason);
}

lxw_format* XlsxWorkbook::format(const CellStyle& s) {
    const auto k = s.key();
    if (auto it = formats_.find(k); it != formats_.end()) return it->second;
    lxw_format* f = workbook_add_format(wb_);
    if (s.bold) format_set_bold(f);
    if (s.wrap) format_set_text_wrap(f);
    if (s.border) format_set_border(f, LXW_BORDER_THIN);
    if (s.vertical) format_set_rotation(f, 90);
    if (s.vcenter) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    switch (s.horz) {
    case HorzAlign::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
    case HorzAlign::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
    case HorzAlign::Center: format_set_align(f, LXW_ALIGN_CENTER); break;
    case HorzAlign::General: break;
    }
    if (s.text) format_set_num_format(f, "@");
    else if (!s.numberFormat.isEmpty()) format_set_num_format(f, utf8(s.numberFormat).c_str());
    formats_.emplace(k, f);
    return f;
}


void XlsxSheet::writeText(int row, int col, const QString& text, const CellStyle& style) {
    if (text.isEmpty()) {
        writeBlank(row, col, style);
        return;
    }
    if (tooLongForCell(text)) ++cutTexts_;
    worksheet_write_string(ws_, lxw_row_t(row), lxw_col_t(col), cellText(text).constData(), book_->format(style));
}

void XlsxSheet::writeNumber(int row, int col, double value, const CellStyle& style) {
    if (!db::IsShownFigure(value)) {
        writeBlank(row, col, style);
        return;
    }
    worksheet_write_number(ws_, lxw_row_t(row), lxw_col_t(col), value, book_->format(style));
}

void XlsxSheet::writeBlank(int row, int col, const CellStyle& style) {
    worksheet_write_blank(ws_, lxw_row_t(row), lxw_col_t(col), book_->format(style));
}

void XlsxSheet::merge(int firstRow, int firstCol, int lastRow, int lastCol, const QString& text, const CellStyle& style) {
    // The library records the range, then rewrites its cells; in constant-memory mode the
    // rewrite of rows already on disk is refused, which leaves the texts written before.
    worksheet_merge_range(ws_, lxw_row_t(firstRow), lxw_col_t(firstCol), lxw_row_t(lastRow), lxw_col_t(lastCol),
                          cellText(text).constData(), book_->format(style));
}

void XlsxSheet::setColumnWidth(int col, double characters) {
    worksheet_set_column(ws_, lxw_col_t(col), lxw_col_t(col), characters, nullptr);
}

void XlsxSheet::setRowHeight(int row, double points) { worksheet_set_row(ws_, lxw_row_t(row), points, nullptr); }

void XlsxSheet::freezePanes(int row, int col) { worksheet_freeze_panes(ws_, lxw_row_t(row), lxw_col_t(col)); }

void XlsxSheet::repeatRows(int firstRow, int lastRow) { worksheet_repeat_rows(ws_, lxw_row_t(firstRow), lxw_row_t(lastRow)); }

void XlsxSheet::repeatColumns(int firstCol, int lastCol) {
    worksheet_repeat_columns(ws_, lxw_col_t(firstCol), lxw_col_t(lastCol));
}

void XlsxSheet::setLandscape() { worksheet_set_landscape(ws_); }

void XlsxSheet::fitToPages(int wide, int tall) { worksheet_fit_to_pages(ws_, uint16_t(wide), uint16_t(tall)); }

void XlsxSheet::setZoom(int percent) { worksheet_set_zoom(ws_, uint16_t(percent)); }

void XlsxSheet::autoFilter(int firstRow, int firstCol, int lastRow, int lastCol) {
    worksheet_autofilter(ws_, lxw_row_t(firstRow), lxw_col_t(firstCol), lxw_row_t(lastRow), lxw_col_t(lastCol));
}

void XlsxSheet::setPageHeader(const QString& code) {
    worksheet_set_header(ws_, utf8(code).c_str());   // the library keeps a copy
}

}  // namespace velm::excel
