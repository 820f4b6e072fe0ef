#pragma once
#include "ui/DateBox.h"

#include <QDate>

// What a date box holds, read as every command reads it (a text that is no date is told, and
// gives an invalid date here): the date, or an invalid date for none.
inline QDate takenDate(NullableDateEdit *box)
{
    QDate d;
    box->take(&d);
    return d;
}
