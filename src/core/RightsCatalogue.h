#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// One operator right: a Boolean column of Operator, named exactly like the main-window
// menu control it governs, and its check box in the operator window.
struct RightEntry
{
    QString column;      // also the menu control's objectName
    QString boxArray;    // the check-box array of the operator window ("chkSystem")
    int boxIndex = 0;    // index within that array; 0 is the top menu's own box
    QString boxCaption;
    QString menuCaption; // the main window's caption of that menu control
    bool alwaysOn = false;   // enabled at every sign-in whatever the column holds
    bool fixedBox = false;   // the window shows the box but does not let it be changed

    bool isTopMenu() const { return boxIndex == 0; }
    QString boxName() const { return boxArray + QString::number(boxIndex); }
};

// The 36 rights in the order of the operator window's boxes (and of the menus).
namespace RightsCatalogue {
const QList<RightEntry> &entries();
QStringList columns();
// The entry of a column (case-insensitive), or nullptr.
const RightEntry *find(const QString &column);
// The check-box arrays, left to right.
QStringList boxArrays();
}
