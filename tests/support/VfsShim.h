#pragma once
// The file layer of a test in place of the engine's default one while it lives: a copy of the
// system's own layer whose calls the test's class (`Shim`, derived from this) sets in its
// constructor, made the default by install() and taken away again, the system's layer the default
// once more, when it goes. One of a kind at a time in a process; connections opened through it
// must be closed before it goes.
#include <sqlite3.h>
#include <gtest/gtest.h>

template <class Shim>
class VfsShim {
public:
    VfsShim(const VfsShim&) = delete;
    VfsShim& operator=(const VfsShim&) = delete;

protected:
    explicit VfsShim(const char* name) {
        system_ = sqlite3_vfs_find(nullptr);
        vfs_ = *system_;
        vfs_.pNext = nullptr;
        vfs_.zName = name;
    }
    ~VfsShim() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(system_, 1);
        active() = nullptr;
    }
    // Makes the layer, its calls set, the engine's default.
    void install(Shim* self) {
        EXPECT_EQ(active(), nullptr);
        active() = self;
        EXPECT_EQ(sqlite3_vfs_register(&vfs_, 1), SQLITE_OK);
    }
    // The one that lives.
    static Shim*& active() {
        static Shim* instance = nullptr;
        return instance;
    }

    sqlite3_vfs vfs_{};
    sqlite3_vfs* system_ = nullptr;
};
