/*
 * Builds the common frame of the small dialogs: a form of the given labelled rows above a
 * right-aligned 确认/取消 pair, with the dialog held at its layout's size and its keys routed through
 * installKeyHandler.
 */
#include "ui/FormDialog.h"
#include "ui/WindowHelpers.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QPushButton *layOutFormDialog(QDialog *dialog, const QList<QPair<QString, QWidget *>> &rows, QPushButton **cancel)
{
    auto *ok = new QPushButton(QStringLiteral("确认"), dialog);
    ok->setObjectName(QStringLiteral("cmdOk"));
    auto *no = new QPushButton(QStringLiteral("取消"), dialog);
    no->setObjectName(QStringLiteral("cmdCancel"));
    auto *form = new QFormLayout;
    for (const auto &row : rows)
        form->addRow(row.first, row.second);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(no);
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Only Cancel is wired here; OK is returned unconnected, so each caller decides what accepting
    // does.
    QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    installKeyHandler(dialog);
    if (cancel)
        *cancel = no;
    return ok;
}
