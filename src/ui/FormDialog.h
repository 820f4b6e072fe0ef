#pragma once
#include <QList>
#include <QPair>
#include <QString>

class QDialog;
class QPushButton;
class QWidget;

// The small system dialogs' common frame: labelled rows over "确认"/"取消" (cmdOk, cmdCancel),
// fixed size, Cancel closes, keys through the shared key handler. Returns the OK button for
// the caller to connect.
QPushButton *layOutFormDialog(QDialog *dialog, const QList<QPair<QString, QWidget *>> &rows,
                              QPushButton **cancel = nullptr);
