#include "ui/ConditionDialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ConditionButtons layOutConditionDialog(QDialog *dialog, QWidget *frame, QListWidget *lines)
{
    auto makeButton = [dialog](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, dialog);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    ConditionButtons b;
    b.next = makeButton("cmdNext", QStringLiteral("添加条件"));
    b.remove = makeButton("cmdDelete", QStringLiteral("删除一行"));
    b.clear = makeButton("cmdClear", QStringLiteral("全部清除"));
    b.find = makeButton("cmdFind", QStringLiteral("确定"));
    b.cancel = makeButton("cmdCancel", QStringLiteral("关闭"));

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(b.next);
    buttons->addWidget(b.remove);
    buttons->addWidget(b.clear);
    buttons->addStretch();
    buttons->addWidget(b.find);
    buttons->addWidget(b.cancel);
    auto *top = new QHBoxLayout;
    top->addWidget(frame, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("查询条件表达式"), dialog));
    layout->addWidget(lines, 1);
    return b;
}
