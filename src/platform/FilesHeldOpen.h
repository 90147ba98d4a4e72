#pragma once
#include <QString>

namespace velm {

// Whether this process already has `path` open (the project, its log or its shared-memory index,
// held by SQLite). Such a file must not be opened again by another descriptor: on Linux closing any
// descriptor of a file drops every lock the process holds on it. Looks only at the process's own
// descriptors and the file's identity; opens nothing.
bool HeldOpenByThisProcess(const QString& path);

}  // namespace velm
