#pragma once
#include "core/workbook/LabelSheet.h"

#include <QDate>
#include <QVariant>
#include <QVector>

// Invitation labels of visitors, on the template PersonalInvite.xlsx: one label per visit,
// sixteen to a page, each dated with the business date.
struct VisitorLabel
{
    QVariant postCode;
    QVariant address;
    QVariant companyName;
    QVariant peopleName;
};

enum class VisitorLabelKind {
    CurrentVisitor, // the current visit alone: one page, label 0
    CurrentCompany, // the visits of the current company: the name line wraps and fits too
    AllVisitors,    // every visit: the date written as text
};

// Fills the template's label sheet (its active sheet, in memory): the pages the labels need,
// then the labels in order. Reports the labels done.
void writeVisitorLabels(wb::Worksheet &sheet, const QVector<VisitorLabel> &labels, const QDate &businessDate,
                        VisitorLabelKind kind, const wb::LabelProgress &progress = {});

// The labels of every visit of every fair, with the address of the person's company, by
// company code, then person and fair. False with the driver's text when the query fails.
bool readAllVisitorLabels(QVector<VisitorLabel> *labels, QString *error);

// The document: the template PersonalInvite.xlsx of the program's home filled with the labels,
// shown to the user as a new workbook. False when the template could not be read (the user was
// told).
bool printVisitorLabels(const QVector<VisitorLabel> &labels, const QDate &businessDate, VisitorLabelKind kind,
                        const wb::LabelProgress &progress = {});
