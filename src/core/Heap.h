#pragma once
#include <cstddef>

// Sets the process's memory allocator up for this program; called first thing in main,
// before any thread starts.
void setUpHeap();

// A large amount of memory (a long list's rows) has just been freed: the heap's free pages are
// handed back to the system once the event in hand is over (at once without an event loop),
// so that a big window closed leaves the program about as large as before it opened. The
// allocator keeps freed memory otherwise, under whatever small block is still in use above it.
void heapReleased(std::size_t bytes);
