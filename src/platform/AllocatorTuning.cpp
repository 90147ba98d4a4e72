/*
 * Turns off glibc fast bins and raises the trim threshold to 256 MB.
 */
#include "AllocatorTuning.h"

#include <malloc.h>

namespace velm {

void TuneAllocatorForDocuments()
{
    mallopt(M_MXFAST, 0);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

}  // namespace velm
