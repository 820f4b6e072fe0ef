#include "Heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void setUpHeap()
{
#if defined(__GLIBC__)
    // One heap for every thread. The main thread does nearly all the work; the few others (a
    // workbook's packing beside the progress bar, the platform's event reader) allocate little
    // and briefly. By default each gets a heap of its own on its first allocation, fresh pages
    // held apart from the free space the main heap already has: a print's packing alone added
    // about 370 KB to the print's peak that way.
    mallopt(M_ARENA_MAX, 1);
#endif
}
