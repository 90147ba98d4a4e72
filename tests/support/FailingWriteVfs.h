#pragma once
// A disk that refuses one write: while this lives, the engine's default file layer is the
// system's own with every write counted (of a database, its journal and its log alike) and, when
// asked, the n-th write refused as by a full disk (SQLITE_FULL, nothing written). Every other call
// goes to the system's layer unchanged. Counting is off until `count` or `refuseWrite` is called;
// `countOnly` narrows it to the files a predicate picks when they are opened. Writes may come from
// any thread. One at a time in a process; connections opened through it must be closed before it
// goes.
#include "VfsShim.h"
#include <atomic>
#include <functional>

class FailingWriteVfs : public VfsShim<FailingWriteVfs> {
public:
    FailingWriteVfs() : VfsShim("test-failing-write") {
        vfs_.szOsFile = int(sizeof(File)) + system_->szOsFile;
        vfs_.xOpen = &FailingWriteVfs::open;
        install(this);
    }

    // Counts the writes from now on, refusing none.
    void count() { refuseWrite(0); }
    // Counts the writes from now on and refuses the n-th (1: the first).
    void refuseWrite(int n) {
        counting_ = true;
        writes_ = 0;
        refuseAt_ = n;
        refused_ = false;
    }
    void stop() { counting_ = false; }
    // Only writes into the files opened from now on that `counted` picks (by the name and the open
    // flags the engine gives) are counted and may be refused.
    void countOnly(std::function<bool(const char* name, int flags)> counted) { countedFile_ = std::move(counted); }
    int writes() const { return writes_; }
    bool refused() const { return refused_; }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;  // the system layer's file, in the same allocation after this one
        bool counted;
    };
    static_assert(sizeof(File) % alignof(sqlite3_int64) == 0);

    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = reinterpret_cast<File*>(f);
        file->base.pMethods = nullptr;
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        file->counted = !active()->countedFile_ || active()->countedFile_(name, flags);
        sqlite3_vfs* system = active()->system_;
        const int rc = system->xOpen(system, name, file->real, flags, outFlags);
        if (rc == SQLITE_OK) file->base.pMethods = methods();
        return rc;
    }

    static int write(sqlite3_file* f, const void* data, int bytes, sqlite3_int64 at) {
        FailingWriteVfs* self = active();
        if (self->counting_ && reinterpret_cast<File*>(f)->counted && ++self->writes_ == self->refuseAt_) {
            self->refused_ = true;
            return SQLITE_FULL;
        }
        return real(f)->pMethods->xWrite(real(f), data, bytes, at);
    }

    static const sqlite3_io_methods* methods() {
        static const sqlite3_io_methods m = {
            3,
            [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
            [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), p, n, at); },
            &FailingWriteVfs::write,
            [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
            [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
            [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
            [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
            [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
            [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
            [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
            [](sqlite3_file* f, int region, int size, int extend, void volatile** p) {
                return real(f)->pMethods->xShmMap(real(f), region, size, extend, p);
            },
            [](sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); },
            [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
            [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
            [](sqlite3_file* f, sqlite3_int64 at, int n, void** p) { return real(f)->pMethods->xFetch(real(f), at, n, p); },
            [](sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); },
        };
        return &m;
    }

    std::atomic<bool> counting_ = false;
    std::atomic<int> writes_ = 0;
    int refuseAt_ = 0;
    std::atomic<bool> refused_ = false;
    std::function<bool(const char* name, int flags)> countedFile_;
};
