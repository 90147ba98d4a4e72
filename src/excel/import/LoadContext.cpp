#include "LoadContext.h"
#include "CellValues.h"
#include <optional>

namespace velm::excel {

namespace {
// Rows stored in one batch before it is committed; each row is a savepoint inside it.
constexpr int kRowsPerBatch = 500;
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

void LoadContext::rowNote(int row, const QString& reason) { line(QStringLiteral("Строка %1: %2").arg(row).arg(reason)); }

void LoadContext::showProgress(int row) {
    observer_.progress(row, QStringLiteral("Всего загружено: %1%2").arg(stored_).arg(unit_));
}

void LoadContext::forEachRow(const std::function<bool(int row)>& body) {
    observer_.progressRange(rowLimit());
    int row = job.firstRow;
    std::optional<db::Transaction> batch;
    int inBatch = 0;
    try {
        for (; row < rowLimit() && !cancelled(); ++row) {
            if (!batch) batch.emplace(db);
            bool stored = false;
            {
                db::Transaction one(db);
                try {
                    stored = body(row);
                } catch (const RowSkipped&) {
                    stored = false;
                }
                if (stored) one.commit();
            }
            if (stored) {
                ++stored_;
                if (++inBatch >= kRowsPerBatch) {
                    batch->commit();
                    batch.reset();
                    inBatch = 0;
                }
            }
            showProgress(row);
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
