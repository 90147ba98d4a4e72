#pragma once
// Peak memory of a bench run in a child process of its own.
#include <QFile>
#include <sys/resource.h>

// Peak resident memory of this process in KiB. The high-water mark of the process image, which
// starts afresh at exec (the rusage figure would carry over the parent's peak).
inline long ProcessPeakMemoryKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Peak resident memory in KiB of the largest child this process has waited for: the reader
// program an import starts for the workbook.
inline long ReaderPeakMemoryKb() {
    rusage usage{};
    return getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss : 0;
}
