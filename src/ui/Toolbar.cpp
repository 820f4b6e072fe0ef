/*
 * Builds the window toolbar from button descriptions and finds its buttons by key. It can also
 * enable or disable all the buttons at once. Each button's action carries its key as its object
 * name, which is what toolbarButton searches. A description with an empty key becomes a separator,
 * and standardToolButtons gives the usual set, optionally led by the four move buttons.
 */
#include "ui/Toolbar.h"

#include <QAction>
#include <QToolBar>
#include <QWidget>

QToolBar *makeToolbar(QWidget *parent, const QList<ToolButtonDescription> &buttons)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("Toolbar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const ToolButtonDescription &b : buttons) {
        // A separator gets no object name, so no key lookup can return it.
        if (b.key.isEmpty()) {
            bar->addSeparator();
            continue;
        }
        QAction *a = bar->addAction(b.caption);
        a->setObjectName(b.key);
        // Without its own tip, a button shows its caption as the tooltip.
        a->setToolTip(b.tip.isEmpty() ? b.caption : b.tip);
        // A click on a command leaves the focus in the control being edited: the command
        // itself decides what becomes of the open edit.
        if (QWidget *button = bar->widgetForAction(a))
            button->setFocusPolicy(Qt::NoFocus);
    }
    return bar;
}

QAction *toolbarButton(const QToolBar *bar, const QString &key)
{
    // Separator actions in actions() have empty object names, so an empty key returns null here
    // rather than matching a separator.
    if (!bar || key.isEmpty())
        return nullptr;
    for (QAction *a : bar->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

void setToolbarEnabled(QToolBar *bar, bool enabled)
{
    // Every action is set, separators included.
    for (QAction *a : bar->actions())
        a->setEnabled(enabled);
}

QList<ToolButtonDescription> standardToolButtons(bool withMoves)
{
    QList<ToolButtonDescription> buttons;
    // With moves, the list has 15 entries and 4 separators; without them, it has 10 entries and 3
    // separators, always ending with 返回.
    if (withMoves)
        buttons = {
            {ToolKey::MoveFirst, QStringLiteral("第一条"), QStringLiteral("第一条")},
            {ToolKey::MovePrevious, QStringLiteral("前一条"), QStringLiteral("前一条")},
            {ToolKey::MoveNext, QStringLiteral("下一条"), QStringLiteral("下一条")},
            {ToolKey::MoveLast, QStringLiteral("最后一条"), QStringLiteral("最后一条")},
            {QString(), QString(), QString()},
        };
    buttons += {
        {ToolKey::New, QStringLiteral("新增"), QStringLiteral("增加新记录")},
        {ToolKey::Undo, QStringLiteral("放弃"), QStringLiteral("撤消键入")},
        {ToolKey::Save, QStringLiteral("保存"), QStringLiteral("保存记录")},
        {ToolKey::Delete, QStringLiteral("删除"), QStringLiteral("删除记录")},
        {QString(), QString(), QString()},
        {ToolKey::Refresh, QStringLiteral("刷新"), QStringLiteral("刷新")},
        {ToolKey::Print, QStringLiteral("打印"), QStringLiteral("打印")},
        {ToolKey::Help, QStringLiteral("帮助"), QStringLiteral("帮助")},
        {QString(), QString(), QString()},
        {ToolKey::Return, QStringLiteral("返回"), QStringLiteral("返回上级菜单")},
    };
    return buttons;
}
