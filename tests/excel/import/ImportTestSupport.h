#pragma once
// Workbooks made by the tests, a fresh project database, and a recorder of what a run reports.
#include "TempDir.h"
#include "excel/import/ImportRun.h"
#include "platform/db/Connection.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace importtest {

// Rows of cells: a null QVariant is an empty cell, a number a numeric cell, a text a text cell, a
// QDate a number shown as a date (the built-in format 14), a QByteArray a number cell whose
// figure is written with those very characters (the `<v>` of the cell: "4.9e-324", "1e309").
using Rows = std::vector<std::vector<QVariant>>;

// Writes the rows into the first sheet of a new .xlsx (shared strings, as office programs do;
// texts inline where a number cell is written as given).
void WriteXlsx(const QString& path, const Rows& rows);

// Converts a workbook with the office suite into the same folder ("xls", "ods").
QString ConvertWorkbook(const QString& path, const QString& extension);

// Collects what a run reports; can raise the cancel flag after a number of progress calls.
struct Recorder : velm::excel::ImportObserver {
    QStringList lines;
    int rangeMaximum = -1;
    int position = -1;
    QString label;
    int progressCalls = 0;
    int cancelAfter = -1;                 // raise `cancel` after that many progress calls
    bool cancelAtRange = false;           // raise `cancel` as the row loop sets its range, before any row
    std::atomic<bool>* cancel = nullptr;

    void protocolLine(const QString& line) override { lines << line; }
    void progressRange(int maximum) override {
        rangeMaximum = maximum;
        if (cancelAtRange && cancel) cancel->store(true);
    }
    void progress(int p, const QString& l) override {
        position = p;
        label = l;
        if (++progressCalls == cancelAfter && cancel) cancel->store(true);
    }
};

// A project database in a temporary folder, with the helpers the loader tests use.
class ImportDb {
public:
    ImportDb();
    TestDir dir;
    velm::db::Connection db;
    QString path() const { return dir.file(QStringLiteral("project.velm")); }

    // Loads the rows through a workbook written to disk; header in row 1, data from row 2,
    // pairs given as (header text, field name).
    velm::excel::ImportOutcome load(int kind, const Rows& rows,
                                    const std::vector<std::pair<QString, QString>>& pairs,
                                    Recorder* recorder = nullptr, bool deleteOld = false,
                                    const QString& kladrCode = {}, const QString& kladrPattern = {});
    // The job of such a load, its workbook written (lastWorkbook), for a test to set more of.
    velm::excel::ImportJob jobFor(int kind, const Rows& rows, const std::vector<std::pair<QString, QString>>& pairs);
    // The same with an explicit job (file name and database path filled in).
    velm::excel::ImportOutcome run(velm::excel::ImportJob job, Recorder& recorder);

    // The values of a query, one text per row (columns joined by "|", NULL as "∅").
    QStringList rows(const QString& sql);
    qint64 addParcel(const QString& cadastralNo, int calcNo, const QString& kladr = {});
    QString lastWorkbook;
};

// The pairs' relations against the header row of `rows`.
velm::excel::RelationList Pairs(const Rows& rows, const std::vector<std::pair<QString, QString>>& pairs);

}  // namespace importtest
