/*
 * Turns the schema into a recipe for filling a project's reference tables from CSV files.
 * RecipeTables creates the schema in an in-memory database and, for each entry of Notes() in
 * order, collects the primary key, the columns, which of them are number columns, any
 * record-number bounds, and a description. RecipeCommands turns that list into a sqlite3 shell
 * script run in one transaction: each file is imported into a temp table, checked by generated
 * views, then inserted or used to update rows, and any check reason inserted into RecipeStop
 * aborts the load. RecipeSection renders the markdown table plus the indented script; the README
 * helpers find or replace the text between two markers.
 */
#include "ReferenceRecipe.h"
#include "agro/calc/AgroReader.h"
#include "agro/calc/MethodTables.h"
#include "core/schema/ProjectSchema.h"
#include "core/schema/ProjectTables.h"
#include "core/schema/SchemaSql.h"
#include "platform/db/Connection.h"

namespace velm::schema {

namespace {

// fill decides whether the file's rows are inserted or matched by key to update existing rows.
// holds is markdown shown in the table's rows column, and RecipeTables may extend it.
struct TableNote {
    const char* name;
    RecipeFill fill;
    const char* holds;
};

// The soil classifiers come first: the coefficient tables are keyed by their codes.
const std::vector<TableNote>& Notes() {
    // This order is the order of the README table, of the CSV files, and of the loads in the
    // script, so a table is loaded after every table listed before it.
    static const std::vector<TableNote> notes = {
        {"Pochvy", RecipeFill::Import, "soil types (`RegPochvy.PochvaID`, the tables' `PochvaID`)"},
        {"Litology", RecipeFill::Import, "lithological structures (`RegPochvy.LitologyID`, the tables' `LitologyID`)"},
        {"PriznakiPrigodn", RecipeFill::Import, "suitability signs (`RegPochvy.PriznakPrigodnID`)"},
        {"PriznakiDop", RecipeFill::Import,
         "additional signs (`RegPochvy.PriznID1` .. `PriznID6`, the tables' `PriznakDopID`)"},
        {"PriznakiMeliorat", RecipeFill::Import, "melioration signs (the `PriznakMelioratID` of `T5_11`)"},
        {"KoefK1", RecipeFill::Import,
         "K1, humus content (the index is the humus content in % x 10)"},
        {"KoefK2", RecipeFill::Import, "K2, depth of the humus horizon in cm"},
        {"KoefK3", RecipeFill::Import, "K3, clay content in %"},
        {"KoefK5", RecipeFill::Import, "K5 of peat soils by crop"},
        {"KoefK6", RecipeFill::Import,
         "K6 of peat soils (decomposition of the peat): keyed by the soil type's tens (`PochvaID` 67 for the soil "
         "types 670..679, such as 672; 87 for 852) and the degree of decomposition (`PriznakDopID` 48, 49 or 50)"},
        {"KoefK11", RecipeFill::Import, "K1 at a humus content index of 5..9, by crop group"},
        {"T5_1", RecipeFill::Import, "K4 of saline soils (the method's table 5.1)"},
        {"T5_2", RecipeFill::Import, "K4 of solonetz soils (table 5.2)"},
        {"T5_3", RecipeFill::Import, "K4 by the depth of solonetz soils (table 5.3)"},
        {"T5_4_5_6", RecipeFill::Import, "K4 by lithological structure (tables 5.4 to 5.6)"},
        {"T5_7", RecipeFill::Import, "K4 of waterlogging, no additional sign from 98 up (table 5.7)"},
        {"T5_8", RecipeFill::Import, "K4 of waterlogging, no additional sign from 98 up (table 5.8)"},
        {"T5_9", RecipeFill::Import, "K4 of waterlogging, no additional sign from 98 up (table 5.9)"},
        {"T5_10", RecipeFill::Import, "K4 of slopes (table 5.10): record n = slope group n in key order"},
        {"T5_11", RecipeFill::Import, "K4 of stoniness, carbonates, solonetzic and compacted horizons (table 5.11)"},
        {"T5_12", RecipeFill::Import, "K4 by lithological structure of peat soils (table 5.12)"},
        {"T5_13", RecipeFill::Import, "K4 of waterlogging, additional sign 99 (table 5.13)"},
        {"T5_14", RecipeFill::Import, "K4 of waterlogging, additional sign 99 (table 5.14)"},
        {"T5_15", RecipeFill::Import, "K4 of waterlogging, additional sign 99 (table 5.15)"},
        {"T5_16", RecipeFill::Import, "K4 of waterlogging, another additional sign from 98 up (table 5.16)"},
        {"T5_17", RecipeFill::Import, "K4 of waterlogging, another additional sign from 98 up (table 5.17)"},
        {"T5_18", RecipeFill::Import, "K4 of waterlogging, another additional sign from 98 up (table 5.18)"},
        {"Uravnenia", RecipeFill::Import,
         "yield equations by yield band, for each of the crops 1..13; `ID` may stay empty (numbered in file order)"},
        {"MSostav", RecipeFill::Import,
         "the five clay bands in order of `ID` (empty: numbered in file order), with their bounds and coefficient"},
        {"Vegetables", RecipeFill::Update,
         "the 16 evaluation crops the template holds (`ID` 1..16): their coefficients are updated by `ID`, "
         "`Name` stays as the template has it"},
    };
    return notes;
}

// For example {"ID", "Name"} gives "`ID`, `Name`"; an empty list gives empty text.
QString Quoted(const QStringList& names) {
    QStringList quoted;
    for (const QString& n : names) quoted << QLatin1Char('`') + n + QLatin1Char('`');
    return quoted.join(QStringLiteral(", "));
}

// Name of the temp table the CSV file is imported into: "Pochvy" becomes "PochvyCsv".
QString CsvTable(const RecipeTable& t) { return t.name + QStringLiteral("Csv"); }

// An empty field is a value the method does not give: stored as NULL, never as an empty text.
QString ValuesOf(const QStringList& columns, const QString& from) {
    QStringList values;
    // For example columns ID and Name from c give "NULLIF(c.ID, ''), NULLIF(c.Name, '')".
    for (const QString& c : columns) values << QStringLiteral("NULLIF(%1.%2, '')").arg(from, c);
    return values.join(QStringLiteral(", "));
}

// SQL text of a literal.
QString Literal(const QString& text) { return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// The first column of the table that the file's header row lacks (say with ";" between fields).
QString HeaderCheck(const RecipeTable& t) {
    QStringList names;
    for (const QString& c : t.columns) names << QStringLiteral("(%1)").arg(Literal(c));
    return QStringLiteral("SELECT %1 || column1 || ' (fields separated by \",\", the header row as in data/method/)' AS reason "
                          "FROM (VALUES %2) WHERE column1 NOT IN (SELECT name FROM pragma_table_info(%3, 'temp')) LIMIT 1")
        .arg(Literal(RecipeCsvFileName(t) + QStringLiteral(", line 1: the header row has no column ")),
             names.join(QStringLiteral(", ")), Literal(CsvTable(t)));
}

// The first line of the file (its row n is line n + 1) with a field of a number column that is
// not a number, without the key of a table read by record number, or with a key given on an
// earlier line or already in the project.
QString RowCheck(const RecipeTable& t) {
    QStringList cases;
    // Only tables read by record number with a named key get this case: a row whose key field is
    // empty is reported.
    if (t.records && !t.records->key.isEmpty())
        cases << QStringLiteral("WHEN c.%1 = '' THEN 'the key %1 has no value'").arg(t.records->key);
    // A field passes when it equals its own NUMERIC cast. "0.6" passes, while "0,6" casts to 0,
    // compares unequal and is reported. Empty fields are skipped.
    for (const QString& col : t.numbers)
        cases << QStringLiteral("WHEN c.%1 <> '' AND c.%1 <> CAST(c.%1 AS NUMERIC) THEN '%1 = \"' || c.%1 || "
                                "'\" is not a number (write numbers with a point)'")
                     .arg(col);
    // Duplicate checks run only for imported tables that have a primary key. Updated tables match
    // existing rows by key, so their keys must already be in the project.
    if (t.fill == RecipeFill::Import && !t.key.isEmpty()) {
        // Number key columns are compared after a NUMERIC cast, so "1" and "1.0" count as the same
        // key; text keys are compared as written.
        const auto value = [&](const QString& from, const QString& col) {
            return t.numbers.contains(col) ? QStringLiteral("CAST(%1.%2 AS NUMERIC)").arg(from, col)
                                           : QStringLiteral("%1.%2").arg(from, col);
        };
        // Four pieces are built for each key column: given requires a non-empty field, same
        // compares an earlier row d with row c, inProject compares row c with the project table m,
        // and shown builds the "ID = 5" text of the message.
        QStringList given, same, inProject, shown;
        for (const QString& k : t.key) {
            given << QStringLiteral("c.%1 <> ''").arg(k);
            same << QStringLiteral("%1 = %2").arg(value(QStringLiteral("d"), k), value(QStringLiteral("c"), k));
            inProject << QStringLiteral("m.%1 = %2").arg(k, value(QStringLiteral("c"), k));
            shown << QStringLiteral("'%1 = ' || c.%1").arg(k);
        }
        const QString keyText = shown.join(QStringLiteral(" || ', ' || "));
        const QString earlier = QStringLiteral("(SELECT MIN(d.rowid) FROM temp.%1 AS d WHERE d.rowid < c.rowid AND %2)")
                                    .arg(CsvTable(t), same.join(QStringLiteral(" AND ")));
        const QString cond = given.join(QStringLiteral(" AND "));
        // Both key cases apply only when every key field is filled, so a row with an empty key
        // part is not checked for duplicates here.
        cases << QStringLiteral("WHEN %1 AND %2 IS NOT NULL THEN 'the key ' || %3 || ' is given twice (also on line ' || (%2 + 1) || ')'")
                     .arg(cond, earlier, keyText)
              << QStringLiteral("WHEN %1 AND EXISTS (SELECT 1 FROM main.%2 AS m WHERE %3) THEN 'the key ' || %4 || "
                                "' is already in the project'")
                     .arg(cond, t.name, inProject.join(QStringLiteral(" AND ")), keyText);
    }
    // With no cases, the result is a query that never yields a row, so the view and the check
    // lines can still be generated the same way for every table.
    if (cases.isEmpty()) return QStringLiteral("SELECT NULL AS reason WHERE 0");
    // A CASE with no matching WHEN gives NULL, and concatenating NULL gives NULL. The filter
    // therefore keeps only failing rows, and ORDER BY rowid LIMIT 1 reports the earliest, as line
    // rowid + 1.
    return QStringLiteral("SELECT %1 || (c.rowid + 1) || ': ' || CASE %2 END AS reason FROM temp.%3 AS c "
                          "WHERE reason IS NOT NULL ORDER BY c.rowid LIMIT 1")
        .arg(Literal(RecipeCsvFileName(t) + QStringLiteral(", line ")), cases.join(QLatin1Char(' ')), CsvTable(t));
}

// The first key that the table's rows, in the order the run reads them, lack or hold in excess.
// A table left empty loads nothing and is not checked here.
QString RecordCheck(const RecipeTable& t) {
    // Precondition: t.records is set; RecipeCommands calls this only in that case.
    const RecipeRecords& r = *t.records;
    // For example first 1 and last 5 give 5 rows.
    const int count = r.last - r.first + 1;
    const QString file = RecipeCsvFileName(t);
    // Without a key only the count is checked: 0 rows or exactly count rows pass, and any other
    // total is reported.
    if (r.key.isEmpty())
        return QStringLiteral("SELECT %1 || total || ' rows, where the method has %2' AS reason "
                              "FROM (SELECT COUNT(*) AS total FROM main.%3) WHERE total NOT IN (0, %2)")
            .arg(Literal(file + QStringLiteral(": ")))
            .arg(count)
            .arg(t.name);
    const QString method = Literal(QStringLiteral(" (the method's rows: %1 from %2 to %3, one row each)").arg(r.key).arg(r.first).arg(r.last));
    // Without a listed order the rows are taken in rowid order, which is the order of the file.
    const QString order = r.orderBy.isEmpty() ? QStringLiteral("rowid") : r.orderBy;
    // Row n must hold key first + n - 1; with first 3 the expression is (n + 2).
    const QString expected = QStringLiteral("(n + %1)").arg(r.first - 1);
    // The first branch numbers the rows and flags row n when n exceeds count or the key differs
    // from the expected one. A key below the expected one is an extra row; otherwise the expected
    // key is missing. The UNION ALL branch reports the key after the last row when 1 to count - 1
    // rows exist. The .arg calls fill %1 to %9 in order. Example: first 1, last 4, keys 1, 2, 4
    // gives "no row with ... = 3".
    return QStringLiteral(
               "SELECT reason FROM ("
               "SELECT n, %1 || CASE WHEN n > %2 OR k < %3 THEN 'an extra row with %4 = ' || IFNULL(k, 'no value') "
               "ELSE 'no row with %4 = ' || %3 END || %5 AS reason "
               "FROM (SELECT %4 AS k, ROW_NUMBER() OVER (ORDER BY %6) AS n FROM main.%7) WHERE n > %2 OR k IS NOT %3 "
               "UNION ALL SELECT total + 1, %1 || 'no row with %4 = ' || (total + %8) || %5 "
               "FROM (SELECT COUNT(*) AS total FROM main.%7) WHERE total BETWEEN 1 AND %9) ORDER BY n LIMIT 1")
        .arg(Literal(file + QStringLiteral(": ")))
        .arg(count)
        .arg(expected, r.key, method, order, t.name)
        .arg(r.first)
        .arg(count - 1);
}

// ReadmeRecipeSection and ReplaceReadmeRecipeSection look for these exact texts; the generated
// part lies between them.
const QString kBegin = QStringLiteral("<!-- written by velm_mkrecipe from the schema: begin -->");
const QString kEnd = QStringLiteral("<!-- written by velm_mkrecipe from the schema: end -->");

}  // namespace

std::vector<RecipeTable> RecipeTables() {
    // A throwaway database that exists only so that the columns can be read as the schema actually
    // creates them.
    db::Connection c(QStringLiteral(":memory:"), db::Connection::Mode::ReadWriteCreate);
    CreateProjectSchema(c);
    std::vector<RecipeTable> tables;
    for (const TableNote& note : Notes()) {
        const QString name = QString::fromLatin1(note.name);
        RecipeTable t{name, note.fill, QString::fromUtf8(note.holds), {}, {}};
        // The key is the project table's primary key. A name not found among the project tables
        // leaves the key empty, and such a table gets no duplicate-key checks.
        if (const TableDef* def = FindProjectTable(name)) t.key = def->primaryKey;
        for (const agro::RecordNumberTable& r : agro::RecordNumberTables()) {
            if (name != QLatin1String(r.name)) continue;
            // A null key in the record-number table leaves the key empty, and that table is then
            // checked by row count only.
            RecipeRecords records{r.key ? QString::fromLatin1(r.key) : QString(), r.first, r.last, {}};
            // An orderBy is set only when the table is among the coefficient tables; otherwise it
            // stays empty and RecordCheck falls back to rowid.
            for (const agro::CoefTableOrder& o : agro::CoefficientTables())
                if (name == QLatin1String(o.name)) records.orderBy = QString::fromLatin1(o.orderBy);
            t.records = records;
            t.holds += records.key.isEmpty()
                           ? QStringLiteral("; exactly %1 rows").arg(r.last - r.first + 1)
                           : QStringLiteral("; read by record number: `%1` runs from %2 to %3, one row each, none left out")
                                 .arg(records.key)
                                 .arg(r.first)
                                 .arg(r.last);
        }
        // Every kind other than Text and Memo counts as a number column, so it gets the number
        // check and the number trigger.
        for (const ColumnDef& col : ReadTableColumns(c, name)) {
            t.columns << col.name;
            if (!col.isText()) t.numbers << col.name;
        }
        tables.push_back(t);
    }
    return tables;
}

QString RecipeCsvFolder() { return QStringLiteral("data/method"); }
QString RecipeCsvFileName(const RecipeTable& table) { return table.name + QStringLiteral(".csv"); }
// The header row is comma-separated and ends with a newline, which is what .import --csv expects.
QString RecipeCsvHeader(const RecipeTable& table) { return table.columns.join(QLatin1Char(',')) + QLatin1Char('\n'); }

QStringList RecipeCommands(const std::vector<RecipeTable>& tables) {
    // With -bail the shell stops at the first failing statement, so COMMIT is never reached. The
    // quoted 'END' keeps the shell from expanding anything in the script.
    QStringList lines{QStringLiteral("sqlite3 -bail district.velm <<'END'"), QStringLiteral("BEGIN;"),
                      // A check prints what is wrong, then stops the load through this table.
                      QStringLiteral("CREATE TEMP TABLE RecipeStop (reason TEXT);"),
                      QStringLiteral("CREATE TEMP TRIGGER RecipeStopped AFTER INSERT ON RecipeStop BEGIN SELECT RAISE(ABORT, "
                                     "'the load stopped at the file named on the line above; nothing was loaded'); END;")};
    // Each check emits three lines: it creates the view, prints any reason, then inserts that
    // reason into RecipeStop. Printing comes first, so the message is on screen before the trigger
    // aborts the load.
    const auto check = [&](const QString& view, const QString& query) {
        lines << QStringLiteral("CREATE TEMP VIEW %1 AS %2;").arg(view, query)
              << QStringLiteral("SELECT reason FROM temp.%1;").arg(view)
              << QStringLiteral("INSERT INTO RecipeStop SELECT reason FROM temp.%1;").arg(view);
    };
    for (const RecipeTable& t : tables) {
        // The file goes into a table of its own first: a row the project refuses then stops the
        // whole load, where an import straight into the table would only skip that row.
        lines << QStringLiteral(".import --csv --schema temp %1 %2").arg(RecipeCsvFileName(t), CsvTable(t));
        check(t.name + QStringLiteral("Header"), HeaderCheck(t));
        check(t.name + QStringLiteral("Rows"), RowCheck(t));
        // The project's number columns would keep a text such as "0,6" as it is, and the run would
        // read it as 0: such a field stops the load instead.
        QStringList texts;
        // One condition is built per number column, and the conditions are joined with OR, so any
        // one text field raises the abort.
        for (const QString& col : t.numbers) texts << QStringLiteral("typeof(NEW.%1) = 'text'").arg(col);
        lines << QStringLiteral(
                     "CREATE TEMP TRIGGER %1Numbers AFTER %2 ON main.%1 WHEN %3 BEGIN SELECT RAISE(ABORT, "
                     "'%4: a field of a number column is not a number (write numbers with a point)'); END;")
                     .arg(t.name, t.fill == RecipeFill::Import ? QStringLiteral("INSERT") : QStringLiteral("UPDATE"),
                          texts.join(QStringLiteral(" OR ")), RecipeCsvFileName(t));
        if (t.fill == RecipeFill::Import) {
            // The INSERT names the columns in schema order and reads the temp table by name, so it
            // does not rely on the order of columns in the file.
            lines << QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM temp.%4 AS c;")
                         .arg(t.name, t.columns.join(QStringLiteral(", ")), ValuesOf(t.columns, QStringLiteral("c")),
                              CsvTable(t));
        } else {
            // Every column except the key columns and Name is set. The template's crop names
            // therefore stay as they are, and an empty field clears the value to NULL.
            QStringList sets;
            for (const QString& col : t.columns)
                if (!t.key.contains(col) && col != QLatin1String("Name"))
                    sets << QStringLiteral("%1 = NULLIF(c.%1, '')").arg(col);
            QStringList match;
            // Rows are matched on every key column; a CSV row whose key is not in the project
            // changes nothing.
            for (const QString& k : t.key) match << QStringLiteral("%1.%2 = c.%2").arg(t.name, k);
            lines << QStringLiteral("UPDATE %1 SET %2 FROM temp.%3 AS c WHERE %4;")
                         .arg(t.name, sets.join(QStringLiteral(", ")), CsvTable(t),
                              match.join(QStringLiteral(" AND ")));
        }
        // This check runs after the load and reads the project table itself, so it sees the rows
        // in the order the run will read them.
        if (t.records) check(t.name + QStringLiteral("Records"), RecordCheck(t));
    }
    // The closing END must stay alone on its line, matching the heredoc's terminator.
    lines << QStringLiteral("COMMIT;") << QStringLiteral("END");
    return lines;
}

// One markdown row per table, then a blank line, then each script line indented by four spaces.
// That indentation makes a markdown code block, and it is what CommandBlock reads back.
QString RecipeSection(const std::vector<RecipeTable>& tables) {
    QString s = QStringLiteral(
        "| table | filled by | key | columns of the CSV file, in this order | rows |\n"
        "|---|---|---|---|---|\n");
    for (const RecipeTable& t : tables) {
        s += QStringLiteral("| `%1` | %2 | %3 | %4 | %5 |\n")
                 .arg(t.name, t.fill == RecipeFill::Import ? QStringLiteral("import") : QStringLiteral("update"),
                      Quoted(t.key), Quoted(t.columns), t.holds);
    }
    s += QLatin1Char('\n');
    for (const QString& line : RecipeCommands(tables)) s += QStringLiteral("    ") + line + QLatin1Char('\n');
    return s;
}

// Both markers are found at their first occurrence. The +1 skips the newline assumed to follow the
// begin marker. A missing marker, or an end marker before the begin marker, gives a null QString.
QString ReadmeRecipeSection(const QString& readme) {
    const qsizetype begin = readme.indexOf(kBegin);
    const qsizetype end = readme.indexOf(kEnd);
    if (begin < 0 || end < begin) return {};
    const qsizetype from = begin + kBegin.size() + 1;  // after the marker's line
    return readme.mid(from, end - from);
}

// Keeps everything up to and including the begin marker's line and everything from the end marker
// on. A missing marker gives a null result, which velm_mkrecipe checks for.
QString ReplaceReadmeRecipeSection(const QString& readme, const QString& section) {
    const qsizetype begin = readme.indexOf(kBegin);
    const qsizetype end = readme.indexOf(kEnd);
    if (begin < 0 || end < begin) return {};
    const qsizetype from = begin + kBegin.size() + 1;
    return readme.left(from) + section + readme.mid(end);
}

// Collects the first run of lines indented by four spaces, with the indent removed. The first
// unindented line after that run ends it, so a blank line inside the script would cut the block
// short.
QStringList CommandBlock(const QString& section) {
    QStringList block;
    for (const QString& line : section.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("    ")))
            block << line.mid(4);
        else if (!block.isEmpty())
            break;
    }
    return block;
}

}  // namespace velm::schema
