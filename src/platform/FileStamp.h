#pragma once
#include <QString>

namespace velm {

// What identifies a file's present content without reading it: its device, inode, length and
// modification and status-change times in nanoseconds. Any write, by whatever program, changes
// the status-change time, which no program can set back; a file replaced by another (a copy,
// a rename) has another inode. Empty when the file cannot be examined. stat(2) opens nothing,
// so this is safe on a file another connection holds open.
QString FileStamp(const QString& path);

}  // namespace velm
