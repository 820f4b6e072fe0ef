#include "Heap.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Less than this is left to the allocator: it reuses it for the next list anyway.
constexpr std::size_t kTrimAfterBytes = std::size_t(16) << 20;
std::atomic<bool> trimPending{false};

void trimNow()
{
    trimPending = false;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
} // namespace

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

void heapReleased(std::size_t bytes)
{
    if (bytes < kTrimAfterBytes || trimPending.exchange(true))
        return;
    // After the event that freed it (a window closing frees its other parts in the same
    // event), on the main thread; at once where there is no event loop (a tool).
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &trimNow, Qt::QueuedConnection);
    else
        trimNow();
}
