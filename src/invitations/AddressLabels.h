#pragma once
#include "core/workbook/LabelSheet.h"

#include <QVariant>
#include <QVector>

class QProgressBar;
class QLabel;

// The address labels of invitation letters: one label per company, sixteen to a page of the
// template Invite.xlsx.
struct AddressLabel
{
    QVariant postCode;
    QVariant address;
    QVariant companyName;
    QVariant addressee; // the name the letter went to; Null when the company has no leader
};

// The last line of a label: the addressee's name followed by "  收", or "负责人  收" when the
// letter has no named addressee.
QString addresseeLine(const QVariant &addressee);

// Fills the template's label sheet (its active sheet, in memory): the pages the labels need,
// then the labels band by band, left before right. Reports the bands done.
void writeAddressLabels(wb::Worksheet &sheet, const QVector<AddressLabel> &labels,
                        const wb::LabelProgress &progress = {});

// The document: the template Invite.xlsx of the program's home filled with the labels, shown
// to the user as a new workbook. False when the template could not be read (the user was told).
bool printAddressLabels(const QVector<AddressLabel> &labels, const wb::LabelProgress &progress = {});

// The labels of the companies chosen for invitations (temp3): each company once, in code order,
// addressed to the person its letter names; a code no longer in the register gets none. False
// with the driver's text when the query fails.
bool readAddressLabels(QVector<AddressLabel> *labels, QString *error);

// The invitation window's address labels: reads the chosen companies and shows the document,
// with the hourglass pointer and the window's progress bar and information label ("正在生成信签").
// A failing query shows the driver's text.
void PrintInviteLabels(QProgressBar *bar, QLabel *info);
