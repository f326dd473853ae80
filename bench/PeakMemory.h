// The process's peak resident memory so far, which every benchmark reports.
#pragma once

#include <sys/resource.h>

inline long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
