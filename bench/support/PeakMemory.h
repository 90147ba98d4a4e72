#pragma once
#include <sys/resource.h>

// Peak resident memory of this process so far, in KiB.
inline long PeakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
