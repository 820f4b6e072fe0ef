#include "support/WindowDriver.h"
#include "support/ScriptedDialogs.h"

#include "ui/WindowHost.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

namespace {
void fail(const QString &what)
{
    QTest::qFail(qPrintable(what), __FILE__, __LINE__);
}
} // namespace

WindowDriver::WindowDriver(QWidget *window)
    : m_window(window)
{
}

QWidget *WindowDriver::widget(const QString &name) const
{
    if (!m_window) {
        fail(QStringLiteral("the window is gone"));
        return nullptr;
    }
    if (m_window->objectName() == name)
        return m_window;
    QWidget *w = m_window->findChild<QWidget *>(name);
    if (!w)
        fail(QStringLiteral("no control named ") + name);
    return w;
}

QAction *WindowDriver::action(const QString &name) const
{
    QAction *a = m_window ? m_window->findChild<QAction *>(name) : nullptr;
    if (!a)
        fail(QStringLiteral("no action named ") + name);
    return a;
}

void WindowDriver::activate()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window->window()))
        fail(QStringLiteral("the window did not become active"));
}

void WindowDriver::type(const QString &name, const QString &text)
{
    QWidget *w = widget(name);
    if (!w)
        return;
    if (!w->isEnabled()) {
        fail(name + QStringLiteral(" is disabled"));
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(w); combo && !combo->isEditable()) {
        const int i = combo->findText(text);
        if (i < 0)
            fail(name + QStringLiteral(" has no item ") + text);
        else
            combo->setCurrentIndex(i);
        return;
    }
    w->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->selectAll();
    else if (auto *combo = qobject_cast<QComboBox *>(w))
        combo->lineEdit()->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->selectAll();
    else if (auto *rich = qobject_cast<QTextEdit *>(w))
        rich->selectAll();
    else {
        fail(name + QStringLiteral(" takes no typing"));
        return;
    }
    if (text.isEmpty())
        QTest::keyClick(w, Qt::Key_Delete);
    else
        QTest::keyClicks(w, text);
}

void WindowDriver::press(const QString &name, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (QWidget *w = widget(name)) {
        w->setFocus();
        QTest::keyClick(w, key, modifiers);
    }
}

void WindowDriver::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (!m_window)
        return;
    QWidget *top = m_window->window();
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == top ? focus : top, key, modifiers);
}

void WindowDriver::click(const QString &buttonName)
{
    QWidget *w = widget(buttonName);
    if (!w)
        return;
    if (!w->isEnabled()) {
        fail(buttonName + QStringLiteral(" is disabled"));
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        button->click(); // also while the window is not shown
    else
        QTest::mouseClick(w, Qt::LeftButton);
}

void WindowDriver::toolbar(const QString &key)
{
    auto *commands = dynamic_cast<ToolbarCommands *>(m_window.data());
    if (!commands) {
        fail(QStringLiteral("the window has no toolbar commands"));
        return;
    }
    QAction *button = commands->toolbarButton(key);
    if (!button) {
        fail(QStringLiteral("no toolbar button ") + key);
        return;
    }
    if (!button->isEnabled()) {
        fail(QStringLiteral("the toolbar button ") + key + QStringLiteral(" is disabled"));
        return;
    }
    commands->Toolbar1_ButtonClick(button);
}

bool WindowDriver::toolbarEnabled(const QString &key) const
{
    auto *commands = dynamic_cast<ToolbarCommands *>(m_window.data());
    QAction *button = commands ? commands->toolbarButton(key) : nullptr;
    return button && button->isEnabled();
}

int WindowDriver::rowCount(const QString &gridName) const
{
    auto *view = qobject_cast<QAbstractItemView *>(widget(gridName));
    return view && view->model() ? view->model()->rowCount() : -1;
}

QString WindowDriver::cell(const QString &gridName, int row, const QString &caption) const
{
    auto *view = qobject_cast<QAbstractItemView *>(widget(gridName));
    if (!view || !view->model()) {
        fail(gridName + QStringLiteral(" is no grid"));
        return {};
    }
    const QAbstractItemModel *model = view->model();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == caption) {
            if (row < 0 || row >= model->rowCount()) {
                fail(QStringLiteral("%1 has no row %2").arg(gridName).arg(row));
                return {};
            }
            return model->index(row, c).data().toString();
        }
    fail(gridName + QStringLiteral(" has no column ") + caption);
    return {};
}

QStringList WindowDriver::messages()
{
    return scriptedDialogs().messages();
}

void WindowDriver::expectMessage(const QString &text, const QString &title, MsgIcon icon)
{
    const QList<ScriptedDialogs::Call> &calls = scriptedDialogs().calls;
    for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
        if (it->kind != QLatin1String("message"))
            continue;
        if (it->text != text || it->title != title || it->icon != icon)
            fail(QStringLiteral("the last message was \"%1\" (%2, icon %3), not \"%4\" (%5, icon %6)")
                     .arg(it->text, it->title)
                     .arg(int(it->icon))
                     .arg(text, title)
                     .arg(int(icon)));
        return;
    }
    fail(QStringLiteral("no message was shown; expected \"%1\"").arg(text));
}

void WindowDriver::clickToolbarButton(const QString &key)
{
    auto *commands = dynamic_cast<ToolbarCommands *>(m_window.data());
    QAction *button = commands ? commands->toolbarButton(key) : nullptr;
    if (!button) {
        fail(QStringLiteral("no toolbar button ") + key);
        return;
    }
    for (QToolBar *bar : m_window->findChildren<QToolBar *>()) {
        QWidget *w = bar->widgetForAction(button);
        if (!w)
            continue;
        if (!w->isVisible() || !w->isEnabled()) {
            fail(QStringLiteral("the toolbar button ") + key + QStringLiteral(" cannot be clicked"));
            return;
        }
        QTest::mouseClick(w, Qt::LeftButton);
        return;
    }
    fail(QStringLiteral("the toolbar button ") + key + QStringLiteral(" is on no toolbar"));
}
