#pragma once
// Start-up of the program: returns the process's exit status.
int runFairdex(int argc, char *argv[]);
