#include "platform/PaintThreads.h"

#include <QThreadPool>

void setUpPaintThreads()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    // Started now, beside the program's own start-up, rather than inside the first window's
    // first paint.
    pool->start([] {});
}
