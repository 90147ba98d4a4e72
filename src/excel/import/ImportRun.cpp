#include "ImportRun.h"
#include "LoadContext.h"
#include "Loaders.h"
#include "WorkbookReader.h"
#include <QCoreApplication>

namespace velm::excel {

namespace {
const LoaderEntry kLoaders[] = {
    {ImportKind::Parcels, " участков", LoadParcels},
    {ImportKind::RegPochvy, " почв", LoadRegPochvy},
    {ImportKind::ZorPochvy, " почв", LoadZorPochvy},
    {ImportKind::RegZatraty, " строк", LoadRegZatraty},
    {ImportKind::Type3Factors, " факторов", LoadType3Factors},
    {ImportKind::Type2ByMapping, " стоимостей", LoadType2ByMapping},
    {ImportKind::Analogs, " участков", LoadAnalogs},
    {ImportKind::Type1Links, " участков", LoadType1Links},
    {ImportKind::Type2Costs, " участков", LoadTypeCosts},
    {ImportKind::Type4Costs, " участков", LoadTypeCosts},
    {ImportKind::Type5Costs, " участков", LoadTypeCosts},
    {ImportKind::Type6Costs, " участков", LoadTypeCosts},
    {ImportKind::Type7Costs, " участков", LoadTypeCosts},
    {ImportKind::VegetableCosts, " цен", LoadVegetableCosts},
    {ImportKind::Factors, " факторов", LoadFactors},
};

QString aborted(const QString& reason) { return QStringLiteral("Загрузка прервана: ") + reason; }

// The protocol's last word on a run the user stopped: what stays stored.
QString cancelledLine(int storedRows, const LoaderEntry* loader) {
    return QStringLiteral("Загрузка отменена. Всего загружено: %1%2")
        .arg(storedRows)
        .arg(loader ? QString::fromUtf8(loader->unit) : QString());
}
}  // namespace

const LoaderEntry* FindLoader(int kind) {
    for (const LoaderEntry& e : kLoaders)
        if (e.kind == kind) return &e;
    return nullptr;
}

bool HasLoader(int kind) { return FindLoader(kind) != nullptr; }

ImportOutcome RunImportOnSheet(const ImportJob& job, const SheetData& sheet, ImportObserver& observer,
                               const std::atomic<bool>& cancel) {
    ImportOutcome out;
    out.sheetRead = true;
    const LoaderEntry* loader = FindLoader(job.kind);
    if (!loader) return out;
    db::Connection connection;
    std::optional<LoadContext> ctx;
    try {
        connection.open(job.databasePath);
        // Write-ahead logging keeps the database sound at any stop; the run need not wait for the
        // disk at every batch.
        connection.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // The savepoints keep the pages they change in memory. A moderate page cache: pages of a
        // batch that do not fit go to the write-ahead log before the commit, which costs less
        // than growing a cache for the whole batch page by page.
        connection.exec(QStringLiteral("PRAGMA temp_store=MEMORY; PRAGMA cache_size=-16384"));
        ctx.emplace(job, sheet, observer, cancel, connection);
        ctx->setUnit(QString::fromUtf8(loader->unit));
        loader->run(*ctx);
    } catch (const LoadAborted& e) {
        out.failure = e.text;
    } catch (const std::exception& e) {
        out.failure = QString::fromUtf8(e.what());
    } catch (...) {
        out.failure = QStringLiteral("неизвестная ошибка");
    }
    if (!out.failure.isEmpty()) observer.protocolLine(aborted(out.failure));
    if (ctx) {
        out.storedRows = ctx->storedRows();
        out.lastRow = ctx->lastRow();
        out.cancelled = cancel.load() && out.lastRow > 0 && out.lastRow < ctx->rowLimit();
    }
    if (out.cancelled && out.failure.isEmpty()) observer.protocolLine(cancelledLine(out.storedRows, loader));
    return out;
}

ImportOutcome RunImport(const ImportJob& job, ImportObserver& observer, const std::atomic<bool>& cancel) {
    ImportOutcome out;
    SheetData sheet;
    try {
        sheet = ReadWorkbook(job.fileName, &cancel);
    } catch (const WorkbookError& e) {
        if (cancel.load()) {
            out.cancelled = true;
            observer.protocolLine(cancelledLine(0, FindLoader(job.kind)));
            return out;
        }
        out.failure = e.text;
        observer.protocolLine(aborted(e.text));
        return out;
    }
    if (cancel.load()) {
        out.cancelled = true;
        observer.protocolLine(cancelledLine(0, FindLoader(job.kind)));
        return out;
    }
    return RunImportOnSheet(job, sheet, observer, cancel);
}

}  // namespace velm::excel
