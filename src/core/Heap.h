#pragma once

// Sets the process's memory allocator up for this program; called first thing in main,
// before any thread starts.
void setUpHeap();
