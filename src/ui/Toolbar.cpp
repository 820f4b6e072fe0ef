#include "ui/Toolbar.h"

#include <QAction>
#include <QToolBar>

QToolBar *makeToolbar(QWidget *parent, const QList<ToolButtonSpec> &buttons)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("Toolbar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const ToolButtonSpec &b : buttons) {
        if (b.key.isEmpty()) {
            bar->addSeparator();
            continue;
        }
        QAction *a = bar->addAction(b.caption);
        a->setObjectName(b.key);
        a->setToolTip(b.tip.isEmpty() ? b.caption : b.tip);
    }
    return bar;
}

QAction *toolbarButton(const QToolBar *bar, const QString &key)
{
    if (!bar || key.isEmpty())
        return nullptr;
    for (QAction *a : bar->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

void setToolbarEnabled(QToolBar *bar, bool enabled)
{
    for (QAction *a : bar->actions())
        a->setEnabled(enabled);
}

QList<ToolButtonSpec> standardToolButtons()
{
    return {
        {QStringLiteral("new"), QStringLiteral("新增"), QString()},
        {QStringLiteral("undo"), QStringLiteral("放弃"), QString()},
        {QStringLiteral("save"), QStringLiteral("保存"), QString()},
        {QStringLiteral("delete"), QStringLiteral("删除"), QString()},
        {QString(), QString(), QString()},
        {QStringLiteral("refresh"), QStringLiteral("刷新"), QString()},
        {QStringLiteral("print"), QStringLiteral("打印"), QString()},
        {QStringLiteral("help"), QStringLiteral("帮助"), QString()},
        {QString(), QString(), QString()},
        {QStringLiteral("return"), QStringLiteral("返回"), QString()},
    };
}
