#pragma once

// Qt's raster painter hands any fill of more than about a hundred spans (a line down a tall
// window, a frame, a panel's background) to the global thread pool in slices and waits for
// them. In a program of forms and lists every such fill is small, and the slices' threads cost
// more than they save: the first paint of a window started one per core (a fifth of the company
// window's first open, and as much again in CPU), and they stopped after half a minute idle, so
// the next open started them again. One thread, kept for the life of the process, does the
// slices instead. Called once the application exists.
void setUpPaintThreads();
