#include "ui/WindowHelpers.h"
#include "platform/HelpViewer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

const char *const kHelpContextProperty = "HelpContextID";

// Moves the focus as Tab / Shift+Tab would: the keystroke goes to the window itself, so
// that the control with the focus (a multi-line box would insert a tab) never sees it.
void postTab(QWidget *window, bool forward)
{
    auto *tab = new QKeyEvent(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                              forward ? Qt::NoModifier : Qt::ShiftModifier);
    QCoreApplication::postEvent(window, tab);
}

// Key preview for one window: sees the keys of every control inside it first.
class KeyPreview : public QObject
{
public:
    explicit KeyPreview(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !m_window)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || (w != m_window && !m_window->isAncestorOf(w)))
            return false;
        // Only the first delivery: a key that a control ignores travels on to its parents.
        QWidget *focus = QApplication::focusWidget();
        if (focus ? w != focus : w != m_window)
            return false;
        if (w->property("keyHandler").isValid() && !w->property("keyHandler").toBool())
            return false;
        return HandleFormKey(m_window, static_cast<QKeyEvent *>(event));
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

bool HandleFormKey(QWidget *window, QKeyEvent *event)
{
    if (!window || !event)
        return false;
    // The key alone decides: Shift+Enter or Alt+Down move on like Enter and Down.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        postTab(window, true);
        event->accept();
        return true;
    case Qt::Key_Up:
        postTab(window, false);
        return false;
    case Qt::Key_F1:
        openWindowHelp(window);
        event->accept();
        return true;
    default:
        return false;
    }
}

void installKeyHandler(QWidget *window)
{
    if (!window || window->property("fxKeyPreview").toBool())
        return;
    window->setProperty("fxKeyPreview", true);
    qApp->installEventFilter(new KeyPreview(window));
}

void BringToFront(QWidget *window)
{
    if (!window)
        return;
    QMdiSubWindow *sub = nullptr;
    for (QWidget *p = window; p; p = p->parentWidget()) {
        if ((sub = qobject_cast<QMdiSubWindow *>(p)))
            break;
    }
    if (sub) {
        if (!sub->isVisible())
            sub->show();
        if (QMdiArea *area = sub->mdiArea())
            area->setActiveSubWindow(sub);
        sub->raise();
        return;
    }
    QWidget *top = window->window();
    if (!top->isVisible())
        top->show();
    top->raise();
    top->activateWindow();
}

void setHelpContext(QWidget *window, int context)
{
    if (window)
        window->setProperty(kHelpContextProperty, context);
}

int helpContext(const QWidget *window)
{
    return window ? window->property(kHelpContextProperty).toInt() : 0;
}

void openWindowHelp(QWidget *window)
{
    Help::show(QString::fromLatin1(Help::kWindowBook), helpContext(window), window);
}
