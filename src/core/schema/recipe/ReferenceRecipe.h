#pragma once
// The reference tables that a new project holds without their values: the soil classifiers and the
// coefficient tables of the normative-yield method. No page of the program enters them; the
// specialist types them into CSV files and loads those with the sqlite3 shell. The README's part
// on them (column lists and commands) and the header rows of the CSV files under data/method/ are
// written from the schema by velm_mkrecipe, and a test keeps them equal to it.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velm::schema {

// How a table gets its values: its rows imported, or the rows the template already holds updated
// (the evaluation crops of `Vegetables` come with the template, their coefficients do not).
enum class RecipeFill { Import, Update };

// A table the run reads by record number: its rows, in the order the run reads them, must hold
// the keys first .. last one each (or, without a key column, exactly last - first + 1 rows).
struct RecipeRecords {
    QString key;      // empty: only the number of rows is fixed
    int first = 0;
    int last = 0;
    QString orderBy;  // the order the run reads the rows in; empty: the order of the file
};

struct RecipeTable {
    QString name;
    RecipeFill fill = RecipeFill::Import;
    QString holds;        // what the rows are, for the README
    QStringList key;      // the primary key
    QStringList columns;  // every column in the table's order, which is the CSV's order
    QStringList numbers;  // the columns that hold numbers
    std::optional<RecipeRecords> records;
};

// The tables in the order the recipe loads them, their keys and columns read from a database made
// by CreateProjectSchema().
std::vector<RecipeTable> RecipeTables();

// The folder of the header-only CSV files, relative to the source tree.
QString RecipeCsvFolder();
QString RecipeCsvFileName(const RecipeTable& table);  // "Pochvy.csv"
QString RecipeCsvHeader(const RecipeTable& table);    // "ID,Name\n"

// The commands that load every table from its CSV file in the current folder into the closed
// project file "district.velm", in one transaction that the first error undoes. A file the project
// would refuse stops the load with a line naming the file and, where it can, the line or key:
// a column missing from the header row, a field of a number column that is not a number, a key
// given twice or already in the project, and the keys of a table read by record number that do
// not run as the method's rows.
QStringList RecipeCommands(const std::vector<RecipeTable>& tables);

// The generated part of the README: the table of the tables and the command block.
QString RecipeSection(const std::vector<RecipeTable>& tables);

// The generated part of `readme` (between its markers, without them); null when a marker is missing.
QString ReadmeRecipeSection(const QString& readme);
// `readme` with its generated part replaced by `section`; null when a marker is missing.
QString ReplaceReadmeRecipeSection(const QString& readme, const QString& section);

// The lines of the indented command block in a README section, without their indentation.
QStringList CommandBlock(const QString& section);

}  // namespace velm::schema
