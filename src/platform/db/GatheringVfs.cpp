#include "GatheringVfs.h"
#include <sqlite3.h>
#include <algorithm>
#include <cstring>

namespace velm::db {

namespace {

// The system's layer writes at most 128 KB - 1 in one call; a run of pages up to 64 KB fits.
constexpr int kRunBytes = 64 * 1024;

sqlite3_vfs* systemVfs = nullptr;

struct GatheringFile {
    sqlite3_file base;  // first: the engine sees this
    sqlite3_file* real;  // the system layer's file, in the same allocation after this one
    bool mainDatabase;
    // Writes to consecutive offsets, not yet sent.
    char* run;
    sqlite3_int64 runAt;
    int runBytes;
    // Bytes read ahead, valid until the next lock change, write or other call.
    char* ahead;
    sqlite3_int64 aheadAt;
    int aheadBytes;
    sqlite3_int64 lastReadEnd;
};

GatheringFile* self(sqlite3_file* f) { return reinterpret_cast<GatheringFile*>(f); }
sqlite3_file* real(sqlite3_file* f) { return self(f)->real; }

// Sends the gathered writes (what was read ahead is then out of date).
int send(GatheringFile* g) {
    if (g->runBytes == 0) return SQLITE_OK;
    g->aheadBytes = 0;
    const int bytes = g->runBytes;
    g->runBytes = 0;
    return g->real->pMethods->xWrite(g->real, g->run, bytes, g->runAt);
}

// Before a lock changes, or the file is shared or changed otherwise: the file as the engine
// wrote it, nothing read ahead kept.
int settle(GatheringFile* g) {
    g->aheadBytes = 0;
    return send(g);
}

int xClose(sqlite3_file* f) {
    GatheringFile* g = self(f);
    const int sent = settle(g);
    const int closed = g->real->pMethods->xClose(g->real);
    sqlite3_free(g->run);
    sqlite3_free(g->ahead);
    g->run = g->ahead = nullptr;
    return sent != SQLITE_OK ? sent : closed;
}

int xRead(sqlite3_file* f, void* buffer, int bytes, sqlite3_int64 at) {
    GatheringFile* g = self(f);
    if (const int rc = send(g); rc != SQLITE_OK) return rc;
    if (!g->mainDatabase) return g->real->pMethods->xRead(g->real, buffer, bytes, at);
    const bool inAhead = g->aheadBytes > 0 && at >= g->aheadAt && at + bytes <= g->aheadAt + g->aheadBytes;
    if (!inAhead && at == g->lastReadEnd && bytes <= kRunBytes) {
        // One page after another: the next run of the file comes in one call, as far as the
        // file goes (a read past its end is the system layer's to answer).
        sqlite3_int64 size = 0;
        if (g->real->pMethods->xFileSize(g->real, &size) == SQLITE_OK && at + bytes <= size) {
            const int want = int(std::min<sqlite3_int64>(kRunBytes, size - at));
            g->aheadBytes = 0;  // the buffer is overwritten now, whether the read succeeds or not
            if (g->real->pMethods->xRead(g->real, g->ahead, want, at) == SQLITE_OK) {
                g->aheadAt = at;
                g->aheadBytes = want;
            }
        }
    }
    g->lastReadEnd = at + bytes;
    if (g->aheadBytes > 0 && at >= g->aheadAt && at + bytes <= g->aheadAt + g->aheadBytes) {
        std::memcpy(buffer, g->ahead + (at - g->aheadAt), size_t(bytes));
        return SQLITE_OK;
    }
    return g->real->pMethods->xRead(g->real, buffer, bytes, at);
}

int xWrite(sqlite3_file* f, const void* buffer, int bytes, sqlite3_int64 at) {
    GatheringFile* g = self(f);
    g->aheadBytes = 0;
    if (!g->mainDatabase) return g->real->pMethods->xWrite(g->real, buffer, bytes, at);
    if (g->runBytes > 0 && (at != g->runAt + g->runBytes || g->runBytes + bytes > kRunBytes)) {
        if (const int rc = send(g); rc != SQLITE_OK) return rc;
    }
    if (bytes > kRunBytes) return g->real->pMethods->xWrite(g->real, buffer, bytes, at);
    if (g->runBytes == 0) g->runAt = at;
    std::memcpy(g->run + g->runBytes, buffer, size_t(bytes));
    g->runBytes += bytes;
    return SQLITE_OK;
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (const int rc = settle(self(f)); rc != SQLITE_OK) return rc;
    return real(f)->pMethods->xTruncate(real(f), size);
}

int xSync(sqlite3_file* f, int flags) {
    if (const int rc = send(self(f)); rc != SQLITE_OK) return rc;
    return real(f)->pMethods->xSync(real(f), flags);
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    if (const int rc = send(self(f)); rc != SQLITE_OK) return rc;
    return real(f)->pMethods->xFileSize(real(f), size);
}

int xLock(sqlite3_file* f, int level) {
    if (const int rc = settle(self(f)); rc != SQLITE_OK) return rc;
    return real(f)->pMethods->xLock(real(f), level);
}

int xUnlock(sqlite3_file* f, int level) {
    const int sent = settle(self(f));
    const int rc = real(f)->pMethods->xUnlock(real(f), level);
    return sent != SQLITE_OK ? sent : rc;
}

int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }

int xFileControl(sqlite3_file* f, int op, void* arg) {
    if (const int rc = settle(self(f)); rc != SQLITE_OK) return rc;
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}

int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    if (const int rc = settle(self(f)); rc != SQLITE_OK) return rc;
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}

int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    if (const int rc = settle(self(f)); rc != SQLITE_OK) return rc;
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}

void xShmBarrier(sqlite3_file* f) {
    settle(self(f));
    real(f)->pMethods->xShmBarrier(real(f));
}

int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    const int sent = settle(self(f));
    const int rc = real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
    return sent != SQLITE_OK ? sent : rc;
}

// Version 2: the shared-memory calls, and no memory-mapped reads that would pass the file
// layer by.
const sqlite3_io_methods kMethods = {2,         xClose,      xRead,        xWrite,          xTruncate,
                                     xSync,     xFileSize,   xLock,        xUnlock,         xCheckReservedLock,
                                     xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,
                                     xShmBarrier, xShmUnmap,  nullptr,      nullptr};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    GatheringFile* g = self(f);
    std::memset(g, 0, sizeof *g);
    g->real = reinterpret_cast<sqlite3_file*>(g + 1);
    std::memset(g->real, 0, size_t(systemVfs->szOsFile));
    g->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if (g->mainDatabase) {
        g->run = static_cast<char*>(sqlite3_malloc(kRunBytes));
        g->ahead = static_cast<char*>(sqlite3_malloc(kRunBytes));
        if (!g->run || !g->ahead) {
            sqlite3_free(g->run);
            sqlite3_free(g->ahead);
            return SQLITE_NOMEM;
        }
    }
    g->lastReadEnd = -1;
    const int rc = systemVfs->xOpen(systemVfs, name, g->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // The system layer cleans up its own file; the engine calls no close for ours.
        sqlite3_free(g->run);
        sqlite3_free(g->ahead);
        g->run = g->ahead = nullptr;
        return rc;
    }
    g->base.pMethods = &kMethods;
    return SQLITE_OK;
}

}  // namespace

const char* GatheringVfsName() {
    static const char* const name = [] {
        static sqlite3_vfs vfs;
        systemVfs = sqlite3_vfs_find(nullptr);
        vfs = *systemVfs;
        vfs.pNext = nullptr;
        vfs.zName = "velm-gathering";
        // The system layer's file follows ours in the same allocation, aligned as it was.
        static_assert(sizeof(GatheringFile) % alignof(sqlite3_int64) == 0);
        vfs.szOsFile = int(sizeof(GatheringFile)) + systemVfs->szOsFile;
        vfs.xOpen = xOpen;
        sqlite3_vfs_register(&vfs, 0);
        return vfs.zName;
    }();
    return name;
}

}  // namespace velm::db
