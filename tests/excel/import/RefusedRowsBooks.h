#pragma once
// Workbooks whose every data row the plots' load refuses, each in its own way of making the
// protocol large: a long column title named by every refused row, or very many refused rows.
// Written piece by piece and deflated: the files are small whatever they hold.
#include "excel/import/ImportJob.h"
#include <QString>
#include <vector>

namespace importtest {

struct RefusedRowsBook {
    const char* name;
    int titleChars;        // the title of column A: that many letters "Ж"
    int rows;              // data rows, 2 .. rows + 1
    enum Cells { Title, SharedLongText, NumberInXFD } cells;
    // Title: "bad" in column A; SharedLongText: one 180-letter text every row names in column A;
    // NumberInXFD: a number in column XFD only, column A empty.
};

// The four workbooks at the given scale (1.0: the sizes the program is held to).
std::vector<RefusedRowsBook> RefusedRowsBooks(double scale);

void WriteRefusedRowsBook(const QString& path, const RefusedRowsBook& book);

// The pairs of the plots' load that refuse each row: column A as the cadastral number (and
// column XFD as the area).
velm::excel::RelationList RefusedRowsPairs(const RefusedRowsBook& book);

}  // namespace importtest
