#pragma once
#include "SheetModel.h"
#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace velm { class WorkFolder; }
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace velm::excel {

// Writes .xlsx workbooks; every spreadsheet the system produces goes through it (grid exports,
// the statistics pages, the modelling report).
//
//   XlsxWorkbook book(path, {.constantMemory = false});
//   XlsxSheet& sheet = book.addSheet(QStringLiteral("Лист1"));
//   sheet.setRowHeight(0, 30);                 // before the row's cells
//   sheet.writeText(0, 0, "Район", headerStyle);
//   sheet.writeNumber(1, 0, 12.5, numberStyle);
//   sheet.merge(0, 0, 1, 0, "Район", headerStyle);   // once row 1 (its last row) is written
//   if (!book.close()) report(book.error());
//
// Cells must be written row by row, top to bottom (within a row in any order), and a merged
// range is declared with merge() when its last row is the row being written: that order works
// in both memory modes. In constant-memory mode each finished row goes to disk at once (a sheet
// of millions of cells stays within a few MB) and texts are stored inline in the cells; some
// readers cannot read inline texts, so use that mode only for large sheets. Rows and columns are
// 0-based. Nothing is on disk until close(), which reports a failed save (full disk, no rights);
// an old file at the path stays whole until the new book has been written out completely.
// The most characters a sheet cell holds; a longer text is cut to it (see XlsxSheet::cutTexts).
inline constexpr int kMaxCellTextLength = 32767;

struct CellStyle {
    bool bold = false;
    bool wrap = false;
    bool border = false;          // thin continuous lines on all four edges
    bool text = false;            // number format "@": the cell stays text
    bool vertical = false;        // turned upward by 90 degrees
    HorzAlign horz = HorzAlign::General;
    bool vcenter = false;
    QString numberFormat;
    auto key() const {
        return std::tuple(bold, wrap, border, text, vertical, int(horz), vcenter, numberFormat);
    }
};

class XlsxWorkbook;

class XlsxSheet {
public:
    // A text longer than kMaxCellTextLength is cut there on a whole character (a reader
    // refuses the cell otherwise) and counted in cutTexts().
    void writeText(int row, int col, const QString& text, const CellStyle& style = {});
    // NaN and the infinities have no cell value a reader takes: they are written as empty cells.
    void writeNumber(int row, int col, double value, const CellStyle& style = {});
    void writeBlank(int row, int col, const CellStyle& style);
    // Declares a merged range (its cells were written already; see the class comment).
    void merge(int firstRow, int firstCol, int lastRow, int lastCol, const QString& text, const CellStyle& style);
    void setColumnWidth(int col, double characters);
    void setRowHeight(int row, double points);
    // Page layout and view.
    void freezePanes(int row, int col);
    void repeatRows(int firstRow, int lastRow);   // print titles
    void repeatColumns(int firstCol, int lastCol);
    void setLandscape();
    void fitToPages(int wide, int tall);          // 0 = as many as needed
    void setZoom(int percent);
    void autoFilter(int firstRow, int firstCol, int lastRow, int lastCol);
    // Page header in the sheet's header/footer code ("&LFile &F&RPage &P").
    void setPageHeader(const QString& code);
    // The texts written so far that were cut to kMaxCellTextLength.
    int cutTexts() const { return cutTexts_; }

private:
    friend class XlsxWorkbook;
    XlsxSheet(XlsxWorkbook* book, lxw_worksheet* ws) : book_(book), ws_(ws) {}
    XlsxWorkbook* book_;
    lxw_worksheet* ws_;
    int cutTexts_ = 0;
};

class XlsxWorkbook {
public:
    struct Options {
        bool constantMemory = false;
        QString tempFolder;   // where the library keeps its temporary files (default: system's)
    };
    XlsxWorkbook(const QString& path, const Options& options);
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    bool isOpen() const { return wb_ != nullptr; }
    XlsxSheet& addSheet(const QString& name = QString());
    // Writes the file. False on failure, with the message in error() (it names the file) and
    // the reason alone in reason() ("недостаточно места на диске"), for a caller that writes to a
    // work file and names the user's file instead.
    bool close();
    const QString& error() const { return error_; }
    const QString& reason() const { return reason_; }

    lxw_format* format(const CellStyle& style);

private:
    void fail(const QString& reason);

    QString path_;
    std::unique_ptr<WorkFolder> work_;  // beside path_, removed with what is left in it
    QString book_;                         // the book in the work folder until it is whole
    lxw_workbook* wb_ = nullptr;
    std::string tmp_;
    std::vector<std::unique_ptr<XlsxSheet>> sheets_;
    std::map<decltype(CellStyle().key()), lxw_format*> formats_;
    QString error_;
    QString reason_;
};

}  // namespace velm::excel
