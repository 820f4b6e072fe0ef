#include "app/Startup.h"
#include "app/AllWindows.h"

#include <QApplication>

int runFairdex(int argc, char *argv[])
{
    QApplication app(argc, argv);
    registerAllWindows();
    return 0;
}
