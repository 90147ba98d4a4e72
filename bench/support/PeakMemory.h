#pragma once
#include <QByteArray>
#include <QFile>
#include <QList>
#include <sys/resource.h>

// Peak resident memory of this process so far, in KiB.
inline long PeakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A field of /proc/self/status in KiB ("VmHWM:", "VmRSS:"); 0 where it cannot be read.
inline long OwnStatusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray name(field);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name)) return line.mid(name.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The high-water mark of this process image (VmHWM), in KiB: it starts afresh at exec, where the
// rusage figure of a child carries over its parent's peak.
inline long OwnPeakMemoryKb() { return OwnStatusKb("VmHWM:"); }

// The resident memory of this process now (VmRSS), in KiB.
inline long ResidentMemoryKb() { return OwnStatusKb("VmRSS:"); }

// Starts the high-water mark (VmHWM) afresh at the memory resident now, so that OwnPeakMemoryKb()
// then tells the peak of what follows; false where the system does not allow it.
inline bool ResetPeakMemory() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Peak resident memory in KiB of the largest child this process has waited for: the reader
// program an import starts for the workbook.
inline long ReaderPeakMemoryKb() {
    rusage usage{};
    return getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss : 0;
}
