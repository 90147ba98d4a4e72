#include "LoadContext.h"
#include "CellValues.h"
#include <algorithm>
#include <optional>

namespace velm::excel {

namespace {
// Rows stored in one batch before it is committed; each row is a savepoint inside it.
constexpr int kRowsPerBatch = 5000;

// The savepoint of one sheet row, its statements prepared once per run.
class RowSavepoint {
public:
    explicit RowSavepoint(const db::Connection& c)
        : begin_(c.prepare(QStringLiteral("SAVEPOINT import_row"))),
          keep_(c.prepare(QStringLiteral("RELEASE import_row"))),
          undo_(c.prepare(QStringLiteral("ROLLBACK TO import_row"))) {}
    void begin() { begin_.exec(); }
    void keep() { keep_.exec(); }
    void undo() {
        undo_.exec();
        keep_.exec();
    }

private:
    db::Statement begin_, keep_, undo_;
};
}

LoadContext::LoadContext(const ImportJob& j, const SheetData& s, ImportObserver& o, const std::atomic<bool>& cancel,
                         db::Connection& c)
    : job(j), sheet(s), db(c), observer_(o), cancel_(cancel) {}

QString LoadContext::cell(int row, const RELATION& r) const { return TrimCellText(sheet.text(row, r.ExcelColumn)); }
QString LoadContext::rawCell(int row, const RELATION& r) const { return sheet.text(row, r.ExcelColumn); }
QString LoadContext::header(const RELATION& r) const { return sheet.text(job.headerRow, r.ExcelColumn); }

const RELATION* LoadContext::pair(const QString& fieldName) const {
    for (const RELATION& r : job.relations)
        if (r.FieldName == fieldName) return &r;
    return nullptr;
}

void LoadContext::line(const QString& text) { observer_.protocolLine(text); }

void LoadContext::columnSkip(int row, const RELATION& r, const QString& reason) {
    line(QStringLiteral("Строка %1 пропущена, cтолбец \"%2\": %3").arg(row).arg(header(r), reason));
}

void LoadContext::columnNote(int row, const RELATION& r, const QString& reason) {
    line(QStringLiteral("Строка %1, cтолбец \"%2\": %3").arg(row).arg(header(r), reason));
}

void LoadContext::rowSkip(int row, const QString& reason) {
    line(QStringLiteral("Строка %1 пропущена: %2").arg(row).arg(reason));
}

QString LoadContext::rowNoteText(int row, const QString& reason) {
    return QStringLiteral("Строка %1: %2").arg(row).arg(reason);
}

void LoadContext::showProgress(int row) {
    observer_.progress(row, QStringLiteral("Всего загружено: %1%2").arg(stored_).arg(unit_));
}

void LoadContext::forEachRow(const std::function<bool(int row)>& body) {
    observer_.progressRange(rowLimit());
    // About a thousand progress steps per sheet: every row of a small sheet, fewer of a large one.
    const int step = std::max(1, (rowLimit() - job.firstRow) / 1000);
    int row = job.firstRow;
    std::optional<db::Transaction> batch;
    RowSavepoint savepoint(db);
    int inBatch = 0;
    try {
        for (; row < rowLimit() && !cancelled(); ++row) {
            if (!batch) batch.emplace(db);
            bool stored = false;
            savepoint.begin();
            try {
                stored = body(row);
            } catch (const RowSkipped&) {
                stored = false;
            } catch (...) {
                try {
                    savepoint.undo();
                } catch (...) {
                    // The engine has ended the transaction itself; the first error tells why.
                }
                throw;
            }
            if (stored)
                savepoint.keep();
            else
                savepoint.undo();
            if (stored) {
                ++stored_;
                if (++inBatch >= kRowsPerBatch) {
                    batch->commit();
                    batch.reset();
                    inBatch = 0;
                }
            }
            if ((row - job.firstRow) % step == 0) showProgress(row);
        }
    } catch (...) {
        lastRow_ = row;
        if (batch) batch->commit();
        showProgress(row);
        throw;
    }
    if (batch) batch->commit();
    lastRow_ = row;
    showProgress(row);
}

int FactorIdOf(const QString& fieldName, const QString& prefix) {
    if (!fieldName.startsWith(prefix)) return 0;
    const QStringView digits = QStringView(fieldName).mid(prefix.size());
    if (digits.isEmpty() || digits.size() > 9) return 0;
    for (QChar c : digits)
        if (!c.isDigit() || c.unicode() > '9') return 0;
    return digits.toInt();
}

}  // namespace velm::excel
