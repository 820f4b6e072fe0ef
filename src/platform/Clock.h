#pragma once
#include <QDate>
#include <QDateTime>

// Today's date and the time of day; tests may fix them.
namespace Clock {
QDate today();
QDateTime now();
void setFixed(const QDateTime &moment); // an invalid moment returns to the real clock
}
