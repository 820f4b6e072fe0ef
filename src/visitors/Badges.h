#pragma once
#include "core/workbook/LabelSheet.h"

#include <QVariant>
#include <QVector>

// Name badges of visitors: one badge per visit, four rows by three columns, two to a band.
struct Badge
{
    QVariant peopleName;
    QVariant peopleEngName;
    QVariant companyName;
    QVariant companyEngName;
};

// Writes the badges into an empty sheet in the order given; badge n starts at row
// 4·(n div 2) + 1, in A:C when n is even and D:F when odd. Reports the badges done.
void writeBadges(wb::Worksheet &sheet, const QVector<Badge> &badges, const wb::LabelProgress &progress = {});

// The badges of every visit of every fair: the person and the company of each visit, by
// company code, then person and fair. False with the driver's text when the query fails.
bool readAllBadges(QVector<Badge> *badges, QString *error);

// The document: the badges on the first sheet of a new workbook shown to the user.
void printBadges(const QVector<Badge> &badges, const wb::LabelProgress &progress = {});
