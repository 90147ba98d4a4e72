/*
 * Copies the address classifier into an in-memory SQLite database and serves three read-only place
 * lists from it: the regions, and two levels under a region. load finds the file, opens the memory
 * connection and registers the name collation, then copies the KLADR table either on the calling
 * thread or on the reader_ thread. Errors from the copy are stored as exception_ptr values and
 * reported by FinishLoad, which must run before anything else uses the connection. The region list
 * is opened by FinishLoad or later by OpenRegions; OpenRegionsAside reads it on a second thread,
 * and OpenRegions and each query wait for that thread and take its result.
 */
#include "DataModeKLADR.h"
#include "KladrLocation.h"
#include "KladrTable.h"
#include "platform/AppMessageBox.h"
#include "platform/AppSettings.h"
#include "platform/SqlText.h"
#include "platform/jet/KeptCopy.h"
#include "platform/jet/JetError.h"
#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <system_error>
#include <utility>

namespace velm {

Tdmk* dmk = nullptr;

namespace {

// Names are listed in Russian alphabetical order without regard to case, as the classifier's
// own database sorted them ("Ёлкин" among the names in "Е", not after "Я").
const char* const kNameOrder = "KLADR_NAME";

// SQLite passes the texts as byte lengths without a terminator, so n1 and n2 bound the UTF-8
// decoding; the sign of QCollator's comparison becomes the sort order.
int compareNames(void* collator, int n1, const void* s1, int n2, const void* s2) {
    const QString a = QString::fromUtf8(static_cast<const char*>(s1), n1);
    const QString b = QString::fromUtf8(static_cast<const char*>(s2), n2);
    return static_cast<QCollator*>(collator)->compare(a, b);
}

// This must run before any statement naming COLLATE KLADR_NAME is prepared, or the prepare fails;
// SQLite owns the collator and deletes it through the destroy callback when the connection closes.
void registerNameOrder(sqlite3* db) {
    auto* collator = new QCollator(QLocale(QLocale::Russian, QLocale::Russia));
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    sqlite3_create_collation_v2(db, kNameOrder, SQLITE_UTF8, collator, compareNames,
                                [](void* p) { delete static_cast<QCollator*>(p); });
}

// The module's three statements, rendered for SQLite: "||" joins the texts, codes are bound
// LIKE patterns with the caller's code escaped, names sort in the classifier's order.
const QString kRegionsSql = QStringLiteral(
    "SELECT NAME || ' ' || SOCR AS RNAME, CODE, OCATD FROM KLADR "
    "WHERE CODE LIKE '%00000000000' ORDER BY NAME COLLATE KLADR_NAME");
// For region "77", ?1 is "7700000000000" (the region row itself) and ?2 is "77000%00000", which
// matches district part "000" with any city part, kept only with status 2 or 3.
const QString kDistrictsSql = QStringLiteral(
    "SELECT NAME || ' ' || SOCR AS NAMESCR, CODE, \"INDEX\", OCATD, STATUS FROM KLADR "
    "WHERE CODE LIKE ?1 ESCAPE '\\' OR (CODE LIKE ?2 ESCAPE '\\' AND (STATUS = '2' OR STATUS = '3')) "
    "ORDER BY NAME COLLATE KLADR_NAME");
// For code "77", ?1 "77%00000000" also matches the region row "7700000000000", so ?3, the
// unescaped region code, removes it; ?2 adds the cities of region rank.
const QString kLocalitiesSql = QStringLiteral(
    "SELECT NAME || ' ' || SOCR AS NAMESCR, CODE, \"INDEX\", OCATD, STATUS FROM KLADR "
    "WHERE (CODE LIKE ?1 ESCAPE '\\' OR CODE LIKE ?2 ESCAPE '\\') AND CODE <> ?3 "
    "ORDER BY NAME COLLATE KLADR_NAME");

// Without an application object there is no event queue, so nothing is done.
void processPendingEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

// regionsLater_ is set before load, because load can reach FinishLoad, which reads it.
Tdmk::Tdmk(QObject* owner, bool regionsLater, bool readAside) : QObject(owner) {
    regionsLater_ = regionsLater;
    load(AppSettings::MachineValue(QStringLiteral("KLADRPath")), QCoreApplication::applicationDirPath(), readAside);
}

Tdmk::Tdmk(const QString& configuredFolder, const QString& programFolder, QObject* owner) : QObject(owner) {
    load(configuredFolder, programFolder, false);
}

Tdmk::~Tdmk() {
    if (reader_.joinable()) reader_.join();
    if (regionsReader_.joinable()) regionsReader_.join();
}

void Tdmk::load(const QString& configuredFolder, const QString& programFolder, bool readAside) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    adqRegions.setSql(kRegionsSql);

    fileName_ = KladrFilePath(configuredFolder, programFolder);
    if (!QFileInfo(fileName_).isFile()) {
        AppMessageBox(QStringLiteral("Отсутствует файл KLADR.mdb"), MB_ERROR);
        terminate_ = true;
        return;
    }
    // FinishLoad does nothing unless this is set, so the missing-file return above skips it.
    reading_ = true;
    try {
        ADOKLADRConnection.close();
        ADOKLADRConnection.open(QString(), db::Connection::Mode::Memory);
        registerNameOrder(ADOKLADRConnection.handle());
    } catch (const std::exception&) {
        readError_ = std::current_exception();
        // An opening failure is reported by FinishLoad as a connection error, not as a damaged
        // file.
        return FinishLoad();
    }
    // The copy is kept beside the settings: only a changed classifier is read again.
    const QString keptFile = QDir(AppSettings::UserFolder()).filePath(QStringLiteral("KLADR.copy"));
    // The lambda may run on another thread and must not throw, so every error is parked in
    // readError_; readDone_ is released last, so ReadingAside observes it with acquire only after
    // the copy ended.
    const auto read = [this, keptFile] {
        try {
            jet::CopyTablesKept(fileName_, {kKladrTable}, ADOKLADRConnection, keptFile);
        } catch (...) {
            readError_ = std::current_exception();
        }
        readDone_.store(true, std::memory_order_release);
    };
    if (readAside) {
        try {
            // The return leaves reading_ set, so the caller must call FinishLoad before touching
            // the connection.
            reader_ = std::thread(read);
            return;
        } catch (const std::system_error&) {
            // No thread to be had: read here.
        }
    }
    // Also reached when no thread could be created.
    read();
    FinishLoad();
}

void Tdmk::FinishLoad() {
    if (!reading_) return;
    reading_ = false;
    // Joining first makes the thread's readError_ visible here.
    if (reader_.joinable()) reader_.join();
    if (readError_) {
        try {
            // Rethrowing picks the message by exception type; exchange leaves readError_ empty.
            std::rethrow_exception(std::exchange(readError_, nullptr));
        } catch (const jet::JetFileDamaged&) {
            // A classifier that cannot be read through would leave every address empty: stop.
            ADOKLADRConnection.close();
            AppMessageBox(QStringLiteral("Файл классификатора адресов %1 повреждён и не может быть прочитан.")
                              .arg(QDir::toNativeSeparators(fileName_)),
                          MB_ERROR);
            terminate_ = true;
            return;
        } catch (const std::exception&) {
            ADOKLADRConnection.close();
            AppMessageBox(QStringLiteral("Ошибка при соединении с базой КЛАДР."), MB_ERROR);
            return;
        }
    }
    // Events queued during a read on the spot are handled before the region list is opened.
    processPendingEvents();
    if (!regionsLater_) OpenRegions();
}

void Tdmk::OpenRegions() {
    // After the join, regionsReader_ is no longer joinable, so a later call takes the path below
    // and can open the list on the spot.
    if (regionsReader_.joinable()) {
        regionsReader_.join();
        if (!regionsError_) {
            adqRegions = std::move(regionsAside_);
            return;
        }
        regionsError_ = nullptr;
        AppMessageBox(QStringLiteral("Ошибка при соединении с базой КЛАДР."), MB_ERROR);
        return;
    }
    // A list already open, or a classifier that could not be read, leaves nothing to do.
    if (adqRegions.active() || !ADOKLADRConnection.isOpen()) return;
    try {
        adqRegions.open(ADOKLADRConnection);
    } catch (const std::exception&) {
        AppMessageBox(QStringLiteral("Ошибка при соединении с базой КЛАДР."), MB_ERROR);
    }
}

void Tdmk::OpenRegionsAside() {
    // Refused while the classifier is still being read, while another aside read runs, or when the
    // list is already open.
    if (reading_ || regionsReader_.joinable() || adqRegions.active() || !ADOKLADRConnection.isOpen()) return;
    // The thread opens its own copy, so adqRegions stays untouched until OpenRegions moves the
    // result over.
    regionsAside_ = adqRegions;
    try {
        regionsReader_ = std::thread([this] {
            try {
                regionsAside_.open(ADOKLADRConnection);
            } catch (...) {
                regionsError_ = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: OpenRegions reads the list on the spot.
    }
}

void Tdmk::QueryDistricts(const QString& regionCode) {
    // Both the aside region read and this query use the same connection, so the aside read must
    // end first.
    if (regionsReader_.joinable()) OpenRegions();
    // Escaping makes any "%" or "_" in the caller's code match literally under ESCAPE '\'.
    const QString code = EscapeLike(regionCode);
    adqLevel1.setSql(kDistrictsSql, {code + QStringLiteral("00000000000"), code + QStringLiteral("000%00000")});
    adqLevel1.open(ADOKLADRConnection);
}

void Tdmk::QueryLocalities(const QString& code) {
    if (regionsReader_.joinable()) OpenRegions();
    const QString pattern = EscapeLike(code);
    adqLevel2.setSql(kLocalitiesSql, {pattern + QStringLiteral("%00000000"), pattern + QStringLiteral("000%00000"),
                                      code + QStringLiteral("00000000000")});
    adqLevel2.open(ADOKLADRConnection);
}

}  // namespace velm
