/*
 * Keeps the page exchange hooks and the state of the current Excel export batch in function-local
 * statics shared by the whole program. Each setter swaps in a new hook and hands back the old one,
 * and the pages read the hooks through const references. Constructing an ExcelExportBatch raises a
 * nesting depth, and only the outermost one clears the state left from the previous action. While
 * any batch is open, NoteFile and NoteStop record what happened. When the outermost batch is
 * destroyed, it turns that record into one information box.
 */
#include "PageExchangeHooks.h"
#include "core/DataMode.h"
#include "platform/AppMessageBox.h"
#include <QDir>
#include <QFileInfo>
#include <utility>

namespace velm {

namespace {
// A default-constructed std::function is empty, so each hook stays empty until its setter runs.
// Calling an empty hook throws std::bad_function_call.
ExportGridToExcelHook& exportHook() {
    static ExportGridToExcelHook hook;
    return hook;
}
OpenImportDialogHook& importHook() {
    static OpenImportDialogHook hook;
    return hook;
}
OpenCostDictionaryExportHook& costDictionaryHook() {
    static OpenCostDictionaryExportHook hook;
    return hook;
}
OpenListLoadHook& listLoadHook() {
    static OpenListLoadHook hook;
    return hook;
}
}  // namespace

namespace {

// depth counts the open ExcelExportBatch objects. written keeps every complete file in the order
// noted, while partial and discarded keep only the last path noted.
struct BatchState {
    int depth = 0;
    QStringList written;
    QString partial, discarded;
    bool stopped = false;
};
BatchState& batch() {
    static BatchState state;
    return state;
}

// How many files at most an end message names; the folder and the count are always there.
constexpr int kFilesNamed = 10;

// The path is made absolute, so a relative one resolves against the current directory.
QString folderOf(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absolutePath()); }

}  // namespace

QString ProposedExportFile(const QString& name) {
    // An absolute name, or no open project, is returned unchanged. For example, "Zors.xlsx" with
    // CurrentDBDir "D:/db" gives "D:/db/Zors.xlsx".
    if (CurrentDBDir.isEmpty() || QFileInfo(name).isAbsolute()) return name;
    return QDir(CurrentDBDir).filePath(name);
}

// The count line uses the cancelled wording or the finished wording. The folder is taken from the
// first file only. With 13 files, ten names are listed and then a line for the 3 more.
QString WrittenFilesMessage(const QStringList& files, bool cancelled) {
    QString text = cancelled ? QStringLiteral("Выгрузка прервана. Записано полных файлов: %1.").arg(files.size())
                             : QStringLiteral("Выгрузка завершена. Записано файлов: %1.").arg(files.size());
    // An empty list gives only the count line, with no folder line.
    if (files.isEmpty()) return text;
    text += QStringLiteral("\nПапка: %1").arg(folderOf(files.first()));
    for (int i = 0; i < files.size() && i < kFilesNamed; ++i) text += QLatin1Char('\n') + QFileInfo(files[i]).fileName();
    if (files.size() > kFilesNamed) text += QStringLiteral("\n... и ещё %1").arg(files.size() - kFilesNamed);
    return text;
}

ExcelExportBatch::ExcelExportBatch() {
    // Only a constructor that finds depth 0 resets the state, and the fresh state starts at depth
    // 1 to match the increment. Nested batches add to the outer one.
    if (batch().depth++ == 0) batch() = BatchState{1, {}, {}, {}, false};
}

ExcelExportBatch::~ExcelExportBatch() {
    BatchState& b = batch();
    // Inner batches only step the depth down. The outermost batch builds the text before it clears
    // the state, and an empty text shows no box.
    if (--b.depth > 0) return;
    const QString text = EndMessage(b.written, b.partial, b.discarded, b.stopped);
    b = BatchState{};
    if (!text.isEmpty()) AppMessageBox(text, MB_INFO);
}

void ExcelExportBatch::NoteFile(const QString& path, FileEnd end) {
    BatchState& b = batch();
    // Notes made with no batch open are dropped.
    if (b.depth == 0) return;
    switch (end) {
    case FileEnd::Written: b.written << path; break;
    case FileEnd::Partial: b.partial = path; break;
    case FileEnd::Discarded: b.discarded = path; break;
    }
}

// The flag is set even with no batch open. The next outermost constructor clears it.
void ExcelExportBatch::NoteStop() { batch().stopped = true; }

QString ExcelExportBatch::EndMessage(const QStringList& written, const QString& partial, const QString& discarded,
                                     bool stopped) {
    // When nothing was noted, a stopped action stays silent, and an action that was not stopped
    // reports that there were no rows to export.
    if (written.isEmpty() && partial.isEmpty() && discarded.isEmpty())
        return stopped ? QString() : QStringLiteral("Выгрузка не выполнена: нет строк для выгрузки.");
    // Stopped by a cancel or a failure (said already): the files named are those complete.
    const bool cancelled = stopped || !partial.isEmpty() || !discarded.isEmpty();
    QString text = WrittenFilesMessage(written, cancelled);
    // The folder is appended here only when no complete file was written, because
    // WrittenFilesMessage has already named the folder otherwise.
    if (!partial.isEmpty())
        text += QStringLiteral("\nФайл \"%1\" записан не полностью: только строки до отмены.%2")
                    .arg(QFileInfo(partial).fileName(),
                         written.isEmpty() ? QStringLiteral("\nПапка: ") + folderOf(partial) : QString());
    // The discarded file is shown as a full native path, not just a file name.
    if (!discarded.isEmpty())
        text += QStringLiteral("\nФайл \"%1\" не записан: выгрузка отменена.").arg(QDir::toNativeSeparators(discarded));
    return text;
}

// std::exchange stores the new hook and returns the previous one, so the caller can put it back.
ExportGridToExcelHook SetExportGridToExcelHook(ExportGridToExcelHook hook) { return std::exchange(exportHook(), std::move(hook)); }
OpenImportDialogHook SetOpenImportDialogHook(OpenImportDialogHook hook) { return std::exchange(importHook(), std::move(hook)); }
OpenCostDictionaryExportHook SetOpenCostDictionaryExportHook(OpenCostDictionaryExportHook hook) {
    return std::exchange(costDictionaryHook(), std::move(hook));
}
OpenListLoadHook SetOpenListLoadHook(OpenListLoadHook hook) { return std::exchange(listLoadHook(), std::move(hook)); }
// The returned hook may be empty, so callers test it before calling it.
const ExportGridToExcelHook& ExportGridToExcel() { return exportHook(); }
const OpenImportDialogHook& OpenImportDialog() { return importHook(); }
const OpenCostDictionaryExportHook& OpenCostDictionaryExport() { return costDictionaryHook(); }
const OpenListLoadHook& OpenListLoad() { return listLoadHook(); }

}  // namespace velm
