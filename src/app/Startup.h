#pragma once
class MDIMain;

// Start-up of the program: returns the process's exit status.
int runFairdex(int argc, char *argv[]);

struct StartupOptions
{
    // Off in tests, which start several times in one process.
    bool singleInstance = true;
};

struct StartupResult
{
    // The main window when start-up went on to show it; nullptr when the program ends at
    // once (another instance runs, or the configuration cannot be opened), with exitCode.
    MDIMain *window = nullptr;
    int exitCode = 0;
};

// Every step of start-up short of the event loop: needs a QApplication. The caller owns
// the window.
StartupResult startFairdex(const StartupOptions &options = {});

// The exit status when the configuration database cannot be opened.
inline constexpr int kExitNoConfiguration = 1;
