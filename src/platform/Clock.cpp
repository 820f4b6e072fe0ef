/*
 * Reports the current moment, or the moment fixed by setFixed while that moment is valid.
 */
#include "platform/Clock.h"

namespace {
QDateTime gFixed;
}

QDate Clock::today()
{
    return now().date();
}

QDateTime Clock::now()
{
    return gFixed.isValid() ? gFixed : QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime &moment)
{
    gFixed = moment;
}
