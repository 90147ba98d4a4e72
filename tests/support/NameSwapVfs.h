#pragma once
// Another program that changes what stands at a name right when the engine opens it: while this
// lives, the engine's default file layer is the system's own, except that at the n-th time the
// engine takes up the watched name (its full-pathname step or its open of the name as a main
// database, counted together) the swap runs first, once, and then the system's layer goes on.
// Counts every time the name is taken up, so that a test knows how many moments there are.
// One at a time in a process; connections opened through it must be closed before it goes.
#include <QByteArray>
#include <QFile>
#include <QString>
#include "VfsShim.h"
#include <cstring>
#include <functional>

class NameSwapVfs : public VfsShim<NameSwapVfs> {
public:
    NameSwapVfs() : VfsShim("test-name-swap") {
        vfs_.xOpen = &NameSwapVfs::open;
        vfs_.xFullPathname = &NameSwapVfs::fullPathname;
        install(this);
    }

    // Watches `name` (an absolute name with no link on its way) from now on and runs `swap` at the
    // n-th time it is taken up (0: never).
    void watch(const QString& name, int n, std::function<void()> swap) {
        name_ = QFile::encodeName(name);
        swapAt_ = n;
        swap_ = std::move(swap);
        seen_ = 0;
        swapped_ = false;
    }
    void stop() { name_.clear(); }
    int seen() const { return seen_; }
    bool swapped() const { return swapped_; }

private:
    void takenUp(const char* name) {
        if (name_.isEmpty() || !name || std::strcmp(name, name_.constData()) != 0) return;
        if (++seen_ == swapAt_) {
            swapped_ = true;
            swap_();
        }
    }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        NameSwapVfs* self = active();
        if (flags & SQLITE_OPEN_MAIN_DB) self->takenUp(name);
        return self->system_->xOpen(self->system_, name, f, flags, outFlags);
    }

    static int fullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
        NameSwapVfs* self = active();
        self->takenUp(name);
        return self->system_->xFullPathname(self->system_, name, size, out);
    }

    QByteArray name_;
    int swapAt_ = 0;
    std::function<void()> swap_;
    int seen_ = 0;
    bool swapped_ = false;
};
