/*
 * Binds the RezGP entry of the solver library at most once per SolverLibrary object and passes it
 * dense programs converted to its sparse input. SolveMip places the less-or-equal rows first and
 * the equality rows after them. It collects every coefficient above kNonZero, column by column, as
 * 1-based row, column and value triples, then appends an end marker and calls the entry with the
 * constants below. Both entry() and error() trigger the one bind, so whichever is called first
 * loads the library; Shared() keeps one object for the default path.
 */
#include "SolverBridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>

#include <algorithm>
#include <cmath>

namespace velm::agro {

namespace {
constexpr int kSenseMinimise = 1;
constexpr int kWorkMemoryMb = 10;
constexpr int kIterationLimit = 30000;
constexpr int kReportEvery = 200;
constexpr double kTolerance = 0.01;
constexpr int kLessOrEqual = 1;
constexpr int kEqual = 0;
constexpr std::size_t kMaxBaseName = 255;
}  // namespace

SolverLibrary::SolverLibrary(QString path) : path_(std::move(path)) {}

// Running the once flag here with an empty body means bind never runs for this object: entry()
// returns the given pointer and error() stays empty.
SolverLibrary::SolverLibrary(Entry entry) : entry_(entry) {
    std::call_once(once_, [] {});
}

SolverLibrary& SolverLibrary::Shared() {
    static SolverLibrary shared(DefaultPath());
    return shared;
}

QString SolverLibrary::DefaultPath() {
    // Without a QCoreApplication instance the library is looked for in the current directory
    // instead of the application's folder.
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QDir::currentPath();
    return QDir(folder).filePath(QStringLiteral("libDUD3.so"));
}

void SolverLibrary::bind() {
    QLibrary library(path_);
    // On failure entry_ is left unchanged and only error_ says why, so callers learn of it through
    // entry() and error().
    if (!library.load()) {
        error_ = path_ + QStringLiteral(" \n НЕ была найдена. \n") + library.errorString();
        return;
    }
    entry_ = reinterpret_cast<Entry>(library.resolve("RezGP"));
    if (!entry_) {
        library.unload();
        error_ = QStringLiteral("1) %1 была загружена. \n 2) %1 не содержит функции RezGP(..)").arg(path_);
    }
    // Loaded libraries stay loaded: the QLibrary object goes, the library does not.
}

SolverLibrary::Entry SolverLibrary::entry() {
    std::call_once(once_, [this] { bind(); });
    return entry_;
}

QString SolverLibrary::error() {
    std::call_once(once_, [this] { bind(); });
    return error_;
}

// Uses the same kNonZero threshold as take in SolveMip, so this count matches the coefficients
// take keeps.
std::size_t CountNonZeros(const double* values, std::size_t count) {
    std::size_t n = 0;
    for (std::size_t k = 0; k < count; ++k)
        if (std::fabs(values[k]) > kNonZero) ++n;
    return n;
}

const char* SolverWorkFileBase() {
    static const QByteArray base = [] {
        QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/log."));
        if (std::size_t(name.size()) > kMaxBaseName) name = "/tmp/log.";  // the library refuses longer names
        return name;
    }();
    return base.constData();
}

int SolveMip(const MipProgram& program, MipSolution& solution, SolverLibrary& library) {
    const auto rezGP = library.entry();
    // An unbound library gives kSolverUnavailable before any input is built, and solution is left
    // untouched.
    if (!rezGP) return kSolverUnavailable;

    const int n = program.columns;
    const int rows = program.lessRows + program.equalRows;
    std::vector<double> rhs(rows);
    std::vector<int> kinds(rows);
    for (int r = 0; r < program.lessRows; ++r) {
        rhs[r] = program.lessRhs[r];
        kinds[r] = kLessOrEqual;
    }
    for (int r = 0; r < program.equalRows; ++r) {
        rhs[program.lessRows + r] = program.equalRhs[r];
        kinds[program.lessRows + r] = kEqual;
    }
    std::vector<double> x(n, 0.0);
    std::vector<double> duals(rows, 0.0);

    const std::size_t nz = CountNonZeros(program.lessBlock, std::size_t(program.lessRows) * n) +
                           CountNonZeros(program.equalBlock, std::size_t(program.equalRows) * n);
    std::vector<double> values;
    std::vector<int> rowIndex, columnIndex;
    // Room for every kept coefficient, one placeholder per column that may have none, and the end
    // marker: with n = 3 and nz = 5 that is 9 entries.
    values.reserve(nz + std::size_t(n) + 1);
    rowIndex.reserve(nz + std::size_t(n) + 1);
    columnIndex.reserve(nz + std::size_t(n) + 1);
    auto take = [&](double v, int row, int column) {
        if (std::fabs(v) <= kNonZero) return;
        values.push_back(v);
        rowIndex.push_back(row);
        columnIndex.push_back(column);
    };
    for (int c = 0; c < n; ++c) {
        const std::size_t before = values.size();
        for (int r = 0; r < program.lessRows; ++r)
            take(program.lessBlock[std::size_t(r) * n + c], r + 1, c + 1);
        for (int r = 0; r < program.equalRows; ++r)
            take(program.equalBlock[std::size_t(r) * n + c], program.lessRows + r + 1, c + 1);
        // The library counts columns by their runs in the list: a column without coefficients
        // still needs one, or every later column would shift onto its neighbour.
        if (values.size() == before && rows > 0) {
            values.push_back(0.0);
            rowIndex.push_back(1);
            columnIndex.push_back(c + 1);
        }
    }
    values.push_back(1.0);  // end marker
    rowIndex.push_back(program.lessRows + 1);
    columnIndex.push_back(n + 1);

    double objective = 0.0;
    const int status = rezGP(&objective, x.data(), rowIndex.data(), columnIndex.data(), values.data(),
                             rhs.data(), program.lower, program.upper, program.objective, kinds.data(),
                             duals.data(), n, rows, program.integerColumns, kSenseMinimise,
                             kWorkMemoryMb, kIterationLimit, kReportEvery, SolverWorkFileBase(),
                             kTolerance);

    // The solution is filled whatever status the library returns; the caller decides from the
    // status whether to use it.
    solution.objective = objective;
    // Caps the integer count at the column count and treats a negative count as zero.
    const int integers = std::min(program.integerColumns, n);
    solution.integerValues.resize(std::max(integers, 0));
    // Truncation after adding 0.01 turns a solver value of 0.995 into 1 but 0.98 into 0.
    for (int k = 0; k < integers; ++k) solution.integerValues[k] = int(x[k] + 0.01);
    // The first integerColumns columns are read as integers and all later ones as continuous
    // values, so the program must put its integer columns first.
    solution.continuousValues.assign(x.begin() + std::max(integers, 0), x.end());
    return status;
}

}  // namespace velm::agro
