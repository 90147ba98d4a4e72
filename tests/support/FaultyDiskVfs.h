#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <sqlite3.h>
#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>

// A disk with faults, for the length of a scope: the engine's default file layer is the system's
// own, and what the faults set refuse is refused as that disk refuses it, with the system's error
// number behind it. Every read goes through the layer's read (no memory map). Connections opened
// meanwhile must be closed before it goes.
class FaultyDisk {
public:
    enum Fault {
        // Full: no write, and no growing of a log's index file.
        Full = 1,
        // A failing sector: the database file cannot be read past its first page.
        FailingSector = 2,
        // Another program writing the file in place: a read without locks finds its first page
        // half written (its kind of page unknown). Reads of a connection that takes its locks
        // find it whole.
        TornLockFreeReads = 4,
        // A failing sector as the system's own file layer tells it: the database file cannot be
        // read past its first page, and the layer hands the engine the code it turns into
        // "malformed" (SQLITE_IOERR_CORRUPTFS), with the read error (EIO) kept as the file's
        // last error.
        UnreadableSector = 8,
        // No sync of the database file reaches the disk (EIO).
        FailingSync = 16,
    };

    explicit FaultyDisk(int faults = 0) : faults_(faults) {
        EXPECT_EQ(active(), nullptr);
        active() = this;
        system_ = sqlite3_vfs_find(nullptr);
        vfs_ = *system_;
        vfs_.pNext = nullptr;
        vfs_.zName = "test-faulty-disk";
        vfs_.szOsFile = int(sizeof(File)) + system_->szOsFile;
        vfs_.xOpen = &FaultyDisk::open;
        vfs_.xGetLastError = [](sqlite3_vfs*, int n, char* text) {
            FaultyDisk* self = active();
            return self->lastError_ != 0 ? self->lastError_ : self->system_->xGetLastError(self->system_, n, text);
        };
        EXPECT_EQ(sqlite3_vfs_register(&vfs_, 1), SQLITE_OK);
    }
    ~FaultyDisk() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(system_, 1);
        active() = nullptr;
    }
    FaultyDisk(const FaultyDisk&) = delete;
    FaultyDisk& operator=(const FaultyDisk&) = delete;

    void set(int faults) {
        faults_ = faults;
        lastError_ = 0;
    }
    // The faults fall on the database file of this name alone (and its index) from now on; every
    // file when empty.
    void only(const QString& databaseName) { only_ = QFile::encodeName(databaseName); }
    // One page of the database file the disk refuses to read, as a failing sector: any read that
    // covers the byte at `offset` fails as UnreadableSector fails (-1: none).
    void failReadAt(qint64 offset) { badByte_ = offset; }
    // The `n`-th read of the database file from now on (1: the next) refused once, as a failing
    // sector refuses it (0: none); the reads are counted from here.
    void failNthRead(int n) {
        failNth_ = n;
        reads_ = 0;
    }
    // How many reads of the database file were made since failNthRead.
    int reads() const { return reads_; }
    // How many reads found the first page half written.
    int tornReads() const { return tornReads_; }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;  // the system layer's file, in the same allocation after this one
        const char* name;    // a database file's name, valid until it is closed; null for others
        bool lockFree;       // a database file read as it lies, without locks
        int lastError;       // the system's error number of the last failed call, as the file keeps it
    };
    static_assert(sizeof(File) % alignof(sqlite3_int64) == 0);

    static FaultyDisk*& active() {
        static FaultyDisk* instance = nullptr;
        return instance;
    }
    static File* file(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* real(sqlite3_file* f) { return file(f)->real; }
    static bool has(Fault fault) { return (active()->faults_ & fault) != 0; }
    static bool struck(sqlite3_file* f) {
        const QByteArray& only = active()->only_;
        return only.isEmpty() || (file(f)->name && only == file(f)->name);
    }
    static int refuse(int code, int error) {
        active()->lastError_ = error;
        errno = error;
        return code;
    }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        File* opened = file(f);
        opened->base.pMethods = nullptr;
        opened->real = reinterpret_cast<sqlite3_file*>(opened + 1);
        const bool database = name && (flags & SQLITE_OPEN_MAIN_DB);
        opened->name = database ? name : nullptr;
        opened->lockFree = database && sqlite3_uri_boolean(name, "immutable", 0);
        opened->lastError = 0;
        sqlite3_vfs* system = active()->system_;
        const int rc = system->xOpen(system, name, opened->real, flags, outFlags);
        if (rc == SQLITE_OK) opened->base.pMethods = methods();
        return rc;
    }

    static int read(sqlite3_file* f, void* into, int bytes, sqlite3_int64 at) {
        if (file(f)->name && struck(f) && has(FailingSector) && at >= 4096) return refuse(SQLITE_IOERR_READ, EIO);
        if (file(f)->name && struck(f) && has(UnreadableSector) && at >= 4096) {
            file(f)->lastError = EIO;
            return refuse(SQLITE_IOERR_CORRUPTFS, EIO);
        }
        if (file(f)->name && struck(f) && ++active()->reads_ == active()->failNth_) {
            file(f)->lastError = EIO;
            return refuse(SQLITE_IOERR_CORRUPTFS, EIO);
        }
        if (file(f)->name && struck(f) && active()->badByte_ >= at && active()->badByte_ < at + bytes) {
            file(f)->lastError = EIO;
            return refuse(SQLITE_IOERR_CORRUPTFS, EIO);
        }
        const int rc = real(f)->pMethods->xRead(real(f), into, bytes, at);
        if (rc == SQLITE_OK && file(f)->lockFree && has(TornLockFreeReads) && at == 0 && bytes > 100) {
            static_cast<char*>(into)[100] = 0;
            ++active()->tornReads_;
        }
        return rc;
    }

    static int write(sqlite3_file* f, const void* data, int bytes, sqlite3_int64 at) {
        if (has(Full) && struck(f)) return refuse(SQLITE_FULL, ENOSPC);
        return real(f)->pMethods->xWrite(real(f), data, bytes, at);
    }

    // The index file beside a log is grown by the system's layer itself; a full disk refuses it
    // where it would grow.
    static int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
        if (has(Full) && extend && file(f)->name && struck(f)) {
            struct stat index {};
            const QByteArray indexName = QByteArray(file(f)->name) + "-shm";
            if (::stat(indexName.constData(), &index) != 0 || index.st_size < qint64(region + 1) * size) {
                *p = nullptr;
                return refuse(SQLITE_IOERR_SHMSIZE, ENOSPC);
            }
        }
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, p);
    }

    static const sqlite3_io_methods* methods() {
        static const sqlite3_io_methods m = {
            3,
            [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
            &FaultyDisk::read,
            &FaultyDisk::write,
            [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
            [](sqlite3_file* f, int flags) {
                if (file(f)->name && struck(f) && has(FailingSync)) {
                    file(f)->lastError = EIO;
                    return refuse(SQLITE_IOERR_FSYNC, EIO);
                }
                return real(f)->pMethods->xSync(real(f), flags);
            },
            [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
            [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
            [](sqlite3_file* f, int op, void* arg) {
                if (op == SQLITE_FCNTL_LAST_ERRNO && file(f)->lastError != 0) {
                    *static_cast<int*>(arg) = file(f)->lastError;
                    return SQLITE_OK;
                }
                return real(f)->pMethods->xFileControl(real(f), op, arg);
            },
            [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
            [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
            &FaultyDisk::shmMap,
            [](sqlite3_file* f, int offset, int n, int flags) {
                return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
            },
            [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
            [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
            // No memory map: every read is the layer's read above.
            [](sqlite3_file*, sqlite3_int64, int, void** p) {
                *p = nullptr;
                return SQLITE_OK;
            },
            [](sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); },
        };
        return &m;
    }

    qint64 badByte_ = -1;
    int failNth_ = 0;
    int reads_ = 0;
    sqlite3_vfs vfs_{};
    sqlite3_vfs* system_ = nullptr;
    int faults_ = 0;
    int lastError_ = 0;
    int tornReads_ = 0;
    QByteArray only_;
};

