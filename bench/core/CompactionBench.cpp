// Compaction and save as of a project with many plots, each against its floor in the same run:
//   compaction (the backup copy of the project, then VACUUM of the project on its own
//   connection) against a plain copy of the file plus `sqlite3 COPY "VACUUM"` on the copy;
//   save as (the engine's backup into the target's own connection) against a plain copy of the
//   file with fsync.
// The rounds interleave each operation with its floor; every round starts from a fresh copy of
// the generated project (not timed), in a folder on the disk (not in memory: the syncs count).
//   bench_compaction [plots] [rounds] [folder]   (default 1,000,000, 3 and the system's temp folder)
#include "BenchPlots.h"
#include "DataCheck.h"
#include "Interleaved.h"
#include "core/schema/TemplateFile.h"
#include "core/shell/DatabaseFiles.h"
#include "platform/db/Connection.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace velm;

namespace {

// Plots over the seven calculation types, each with its row in the table of its type; then every
// tenth plot is deleted, as a project's plots are after a re-import, so that compaction has free
// pages to give back.
void fillProject(const QString& path, int plots) {
    schema::WriteTemplate(path);
    db::Connection c(path);
    {
        db::Transaction tr(c);
        benchdata::AddPlots(c, plots, false);
        tr.commit();
    }
    c.exec(QStringLiteral("DELETE FROM Parcels WHERE ID % 10 = 0"));
    const QString sample = c.scalar(QStringLiteral("SELECT CadastralNo FROM Parcels WHERE ID = 123457")).toString();
    benchdata::Require(plots < 123457 || benchdata::IsCadastralNumber(benchdata::Str(sample)), "a cadastral number",
                       benchdata::Str(sample));
    benchdata::Require(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toLongLong() == plots - plots / 10,
                       "the plots left after the deletion");
}

// A plain copy of the file's bytes; synced to the disk when asked.
void plainCopy(const QString& from, const QString& to, bool sync) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchdata::Require(in >= 0 && out >= 0, "the copy's files open", benchdata::Str(to));
    static char buffer[1 << 20];
    for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) > 0;)
        benchdata::Require(::write(out, buffer, size_t(got)) == got, "the copy written", benchdata::Str(to));
    if (sync) ::fsync(out);
    ::close(in);
    ::close(out);
}

void removeDatabase(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

void printPair(const char* what, const std::vector<double>& program, const std::vector<double>& floor) {
    const double bestProgram = *std::min_element(program.begin(), program.end());
    const double bestFloor = *std::min_element(floor.begin(), floor.end());
    std::printf("%-12s program %8.0f ms   floor %8.0f ms   best/best %.2fx   median of round ratios %.2fx\n", what,
                bestProgram, bestFloor, bestProgram / bestFloor, MedianRoundRatio(program, floor));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int plots = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir temporary(argc > 3 ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/bench-compaction-XXXXXX")
                                     : QDir::tempPath() + QStringLiteral("/bench-compaction-XXXXXX"));
    benchdata::Require(temporary.isValid(), "a work folder");
    const QDir dir(temporary.path());
    const QString pristine = dir.filePath(QStringLiteral("pristine.velm"));
    const QString work = dir.filePath(QStringLiteral("work.velm"));
    const QString floorCopy = dir.filePath(QStringLiteral("floor.velm"));
    const QString target = dir.filePath(QStringLiteral("target.velm"));
    fillProject(pristine, plots);
    std::printf("project: %d plots (every tenth deleted), %.1f MB, in %s\n", plots,
                QFileInfo(pristine).size() / 1048576.0, qPrintable(dir.path()));

    // Compaction against a plain copy plus the shell's VACUUM of the copy.
    qint64 compactedSize = 0;
    const auto compactionTimes = RoundsInterleaved(
        rounds,
        {{[&] {
              removeDatabase(work);
              removeDatabase(dir.filePath(QStringLiteral("work.~mdb")));
              plainCopy(pristine, work, true);
          },
          [&] {
              db::Connection c(work);
              QString error;
              benchdata::Require(CompactDatabase(c, &error), "the compaction", benchdata::Str(error));
              c.close();
              compactedSize = QFileInfo(work).size();
          }},
         {[&] { removeDatabase(floorCopy); },
          [&] {
              plainCopy(pristine, floorCopy, false);
              benchdata::Require(QProcess::execute(QStringLiteral("sqlite3"), {floorCopy, QStringLiteral("VACUUM")}) == 0,
                                 "sqlite3 VACUUM");
          }}});
    benchdata::Require(compactedSize > 0 && compactedSize == QFileInfo(floorCopy).size(),
                       "the compacted project as large as the shell's vacuumed copy",
                       std::to_string(compactedSize) + " vs " + std::to_string(QFileInfo(floorCopy).size()));

    // Save as into a new file against a plain copy with fsync.
    db::Connection open(work);
    const auto saveTimes = RoundsInterleaved(
        rounds, {{[&] { removeDatabase(target); },
                  [&] {
                      QString error;
                      benchdata::Require(SaveDatabaseCopy(open, target, &error), "the save as", benchdata::Str(error));
                  }},
                 {[&] { removeDatabase(floorCopy); }, [&] { plainCopy(work, floorCopy, true); }}});
    benchdata::Require(QFileInfo(target).size() == QFileInfo(work).size(), "the copy as large as the project");

    std::printf("rounds: %d; compacted %.1f MB\n", rounds, compactedSize / 1048576.0);
    printPair("compaction", compactionTimes[0], compactionTimes[1]);
    printPair("save as", saveTimes[0], saveTimes[1]);
    return 0;
}
