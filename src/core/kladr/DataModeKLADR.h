#pragma once
#include "KladrQuery.h"
#include "platform/db/Connection.h"
#include <QObject>
#include <atomic>
#include <exception>
#include <thread>
#include <QString>

namespace velm {

// The address-classifier data module: read-only access to KLADR.mdb (a Jet 4 file, or an
// SQLite file with the same table KLADR), copied at creation into an in-memory database.
// The valuation database stores KLADR codes only; the names of places come from here.
//
// It is the first object the start-up creates. When KLADR.mdb is not found it shows
// "Отсутствует файл KLADR.mdb" and TerminateRequested() turns true: the start-up then ends
// the program without running the event loop. A Jet file that turns out to be damaged is
// named in a message and stops the program the same way. When the file is there but cannot
// be read otherwise it shows "Ошибка при соединении с базой КЛАДР." and the program goes on
// without the classifier. The module sets the wait cursor while it loads; the main window's first
// show restores the cursor.
class Tdmk : public QObject {
    Q_OBJECT
public:
    // Looks for the classifier in the folder of the "KLADRPath" machine setting, else beside
    // the program or in one of the three folders above it.
    // With `regionsLater` the region list waits for OpenRegions (start-up paints its first frame
    // before it). With `readAside` the classifier is read on a thread of its own while the
    // caller goes on (the start-up builds its window meanwhile): FinishLoad waits for it.
    explicit Tdmk(QObject* owner = nullptr, bool regionsLater = false, bool readAside = false);
    ~Tdmk() override;
    // The same with the setting's value (null: not set) and the program folder given.
    Tdmk(const QString& configuredFolder, const QString& programFolder, QObject* owner = nullptr);

    // The in-memory copy of the table KLADR; closed when the file could not be read.
    db::Connection ADOKLADRConnection;
    // The regions (codes ending in eleven zeros) by name: RNAME, CODE, OCATD. Opened at
    // creation, or by OpenRegions.
    KladrQuery adqRegions{0};
    // Opens the region list once the classifier was read; a list already open stays as it is.
    // A list being read aside is waited for and taken.
    void OpenRegions();
    // Reads the region list on a thread of its own (a scan of every place and a sort by name)
    // while the caller goes on; OpenRegions, and every query of the module, waits for it first.
    // Nothing else may touch the module's connection meanwhile.
    void OpenRegionsAside();
    // Set and opened by QueryDistricts / QueryLocalities: NAMESCR, CODE, INDEX, OCATD, STATUS.
    KladrQuery adqLevel1{1};
    KladrQuery adqLevel2{1};

    // Waits for the classifier read aside and says what went wrong with it, as a load on the
    // spot would have; nothing when none is under way. Nothing but this may touch the module
    // while the read goes on.
    void FinishLoad();
    // Whether the classifier is still being read aside (FinishLoad would wait for it).
    bool ReadingAside() const { return reader_.joinable() && !readDone_.load(std::memory_order_acquire); }

    // KLADR.mdb was not found or is damaged: the message has been shown and the program must stop.
    bool TerminateRequested() const { return terminate_; }
    // The classifier file that was looked for (and read when it exists).
    QString FileName() const { return fileName_; }

    // The region's own row and the cities of region rank with status 2 or 3, by name. The
    // address tree passes the first two characters of the project's KLADR code.
    void QueryDistricts(const QString& regionCode);
    // The districts and the cities of region rank of `code` (a region's two digits), the
    // region's own row left out, by name.
    void QueryLocalities(const QString& code);

private:
    void load(const QString& configuredFolder, const QString& programFolder, bool readAside);

    QString fileName_;
    std::thread reader_;
    std::thread regionsReader_;
    KladrQuery regionsAside_{0};
    std::exception_ptr regionsError_;
    std::exception_ptr readError_;
    bool reading_ = false;
    std::atomic<bool> readDone_{false};
    bool terminate_ = false;
    bool regionsLater_ = false;
};

// The one instance, created by the start-up.
extern Tdmk* dmk;

}  // namespace velm
