/*
 * The entry point: runFairdex does all start-up, and its result is the process's exit status.
 */
#include "app/Startup.h"

int main(int argc, char *argv[])
{
    return runFairdex(argc, argv);
}
