#pragma once
// The tables and columns a project database must have, written out from the reference
// of the valuation database independently of the schema code.
#include <QString>
#include <vector>

struct ExpectedColumn {
    QString name;
    QString typeWord;  // autonumber, long, integer, byte, double, currency, yesno, datetime, text, memo, binary
    int width = 0;     // text only
    bool key = false;
    bool required = false;
};

struct ExpectedTable {
    QString name;
    std::vector<ExpectedColumn> columns;
};

std::vector<ExpectedTable> ExpectedTables();

// The SQLite declared type that carries a type word (text N -> VARCHAR(N), ...).
QString ExpectedDeclaredType(const ExpectedColumn& column);
