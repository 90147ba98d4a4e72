#pragma once
#include <QString>
#include <sqlite3.h>

namespace velm::db {

// Registers on a connection the functions and collation that the project's SQL relies on:
//  - LIKE (2 and 3 arguments): '%' and '_' wildcards, case folded for every alphabet
//    (SQLite's own LIKE folds ASCII only, so "ё" and "Ё" would differ);
//  - UPPER/LOWER: full Unicode case mapping;
//  - ROUND(x[, n]): halves go to the even neighbour, as the original engine rounded;
//  - collation NOCASE: Unicode case-insensitive comparison, used by text columns and indexes.
void registerSqlFunctions(sqlite3* db);

// The pattern matcher behind LIKE, exposed for tests and for client-side filters.
bool likeMatch(const QString& pattern, const QString& text, QChar escape = QChar());

// Half-to-even rounding to `digits` decimals.
double roundHalfEven(double value, int digits);

}  // namespace velm::db
