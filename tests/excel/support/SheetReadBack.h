#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <map>

// Reads exported workbooks back for the tests: the first sheet of an .xlsx straight from its
// XML, and any workbook through the office suite's CSV conversion.
struct ReadCell {
    QString text;          // the text, or the number as the file stores it
    bool number = false;
    int style = 0;
};

struct ReadSheet {
    std::map<std::pair<int, int>, ReadCell> cells;   // (row, col), 0-based
    QStringList merges;                              // "A1:C2"
    QMap<int, QString> numberFormatOfStyle;          // style index -> format code
    QMap<int, bool> boldOfStyle;
    QMap<int, int> rotationOfStyle;
    QString autoFilter;
    QString header;
    QString frozenAt;        // top-left cell of the unfrozen pane, "D3"
    QString orientation;
    int fitWidth = -1, fitHeight = -1;
    int lastRow() const { return cells.empty() ? -1 : cells.rbegin()->first.first; }
    const ReadCell* at(int row, int col) const {
        auto it = cells.find({row, col});
        return it == cells.end() ? nullptr : &it->second;
    }
    QString text(int row, int col) const { const ReadCell* c = at(row, col); return c ? c->text : QString(); }
};

ReadSheet ReadXlsxSheet(const QString& path);
// The cells' texts row by row (numbers as stored), empty cells as empty texts.
QList<QStringList> XlsxRows(const ReadSheet& sheet);

// The first sheet as CSV rows through the office suite: as shown (formatted) or as stored.
QList<QStringList> ReadSheetAsCsv(const QString& path, bool asShown);

// Splits a CSV text (comma, double quotes).
QList<QStringList> ParseCsv(const QString& text);
