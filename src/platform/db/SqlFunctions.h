#pragma once
#include "platform/FigureText.h"
#include <QString>
#include <sqlite3.h>

namespace velm::db {

// Registers on a connection the functions and collation that the project's SQL relies on:
//  - LIKE (2 and 3 arguments): '%' and '_' wildcards, case folded for every alphabet
//    (SQLite's own LIKE folds ASCII only, so "ё" and "Ё" would differ);
//  - UPPER/LOWER: full Unicode case mapping;
//  - ROUND(x[, n]): the figure's text rounded to n decimals, halves to the even neighbour
//    (RoundFigure);
//  - collation NOCASE: Unicode case-insensitive comparison, used by text columns and indexes.
void registerSqlFunctions(sqlite3* db);

// The collation NOCASE registered above, comparing two UTF-8 texts as an index under it orders
// them (negative, 0 or positive).
int compareNoCase(const char* a, int aBytes, const char* b, int bBytes);

// The pattern matcher behind LIKE, exposed for tests and for client-side filters.
bool likeMatch(const QString& pattern, const QString& text, QChar escape = QChar());

// ROUND: the program's one rounding of a figure (RoundFigure, FigureText.h), to `digits`
// decimals.
double roundHalfEven(double value, int digits);

// The decimals that the rounding rounds to, with their scale worked out once (for loops that round
// many values to the same decimals).
inline FigureScale roundingScale(int digits) { return ScaleOfDecimals(digits); }

// roundHalfEven with the scale of its decimals worked out once.
inline double roundHalfEvenAtScale(double value, const FigureScale& scale) { return RoundFigure(value, scale); }

}  // namespace velm::db
