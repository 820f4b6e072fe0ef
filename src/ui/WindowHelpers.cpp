#include "ui/WindowHelpers.h"
#include "ui/MeasuredHeader.h"
#include "platform/Dialogs.h"
#include "platform/HelpViewer.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <utility>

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

// Enter in one control runs the control's own action.
class EnterKeyFilter : public QObject
{
public:
    EnterKeyFilter(QObject *parent, std::function<void()> onEnter) : QObject(parent), m_onEnter(std::move(onEnter)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                k->accept();
                m_onEnter();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

// Watches one window's MDI frame for activations.
class ActivationWatch : public QObject
{
public:
    ActivationWatch(QWidget *window, std::function<void()> activated)
        : QObject(window), m_window(window), m_activated(std::move(activated))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && !m_sub)
            attach();
        return false;
    }

private:
    void attach()
    {
        for (QWidget *w = m_window->parentWidget(); w; w = w->parentWidget())
            if ((m_sub = qobject_cast<QMdiSubWindow *>(w)))
                break;
        if (!m_sub || !m_sub->mdiArea())
            return;
        QMdiArea *area = m_sub->mdiArea();
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sub) {
            // The area reports no active child while another application has the focus; coming
            // back reports the same child again, which is no change.
            if (!sub)
                return;
            const QMdiSubWindow *before = m_lastActive;
            m_lastActive = sub;
            if (sub == m_sub && before != sub)
                m_activated();
        });
        if (area->activeSubWindow() == m_sub) {
            m_lastActive = m_sub;
            m_activated();
        }
    }

    QPointer<QWidget> m_window;
    QPointer<QMdiSubWindow> m_sub;
    QPointer<QMdiSubWindow> m_lastActive;
    std::function<void()> m_activated;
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

bool HandleOwnFormKey(QWidget *window, QKeyEvent *event)
{
    if (!window || !event)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus != window && window->isAncestorOf(focus))
        return false;
    return HandleFormKey(window, event);
}

void installKeyHandler(QWidget *window)
{
    if (!window || window->property("fxKeyPreview").toBool())
        return;
    window->setProperty("fxKeyPreview", true);
    qApp->installEventFilter(new KeyPreview(window));
}

void onEnterKey(QWidget *widget, std::function<void()> onEnter)
{
    if (!widget || !onEnter)
        return;
    auto *filter = new EnterKeyFilter(widget, std::move(onEnter));
    QList<QWidget *> targets{widget};
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        if (QLineEdit *line = combo->lineEdit())
            targets << line;
    for (QWidget *w : targets) {
        w->installEventFilter(filter);
        w->setProperty("keyHandler", false);
    }
}

namespace {
// The part of the program a control belongs to: its MDI child window, or its own window.
QWidget *visitScope(QWidget *control)
{
    QWidget *w = control;
    while (w->parentWidget() && !qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        w = w->parentWidget();
    return w;
}
} // namespace

FocusVisits::FocusVisits(QWidget *control) : QObject(control), m_control(control)
{
    // Qt reports the move after the control has had its FocusIn, so the control still sees
    // the state before it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now)
            return;
        if (now == m_control || m_control->isAncestorOf(now))
            m_away = false;
        else if (visitScope(m_control)->isAncestorOf(now))
            m_away = true;
    });
}

namespace {
// Swallows the release of the press that dropped a list: the list is open under the mouse
// and would take the release as a click outside it (or on an item) and close.
class SwallowRelease : public QObject
{
public:
    explicit SwallowRelease(QWidget *popup) : QObject(popup), m_popup(popup)
    {
        qApp->installEventFilter(this);
        // A release that never comes (the button let go elsewhere) leaves nothing behind.
        QTimer::singleShot(QApplication::doubleClickInterval() * 4, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        const bool inPopup = w && m_popup && (w == m_popup || m_popup->isAncestorOf(w));
        if (!inPopup)
            return false;
        qApp->removeEventFilter(this);
        deleteLater();
        return true;
    }

private:
    QPointer<QWidget> m_popup;
};

class DropOnFocusFilter : public QObject
{
public:
    DropOnFocusFilter(QComboBox *combo, std::function<void(bool)> fill)
        : QObject(combo), m_combo(combo), m_visits(new FocusVisits(combo)), m_fill(std::move(fill))
    {
        combo->installEventFilter(this);
        if (QLineEdit *line = combo->lineEdit())
            line->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_combo->isEnabled() || !m_combo->isVisible())
            return false;
        if (event->type() == QEvent::FocusIn && watched == m_combo) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || !m_visits->isNewVisit())
                return false;
            // A mouse press drops the list once the press itself reaches the box (below): shown
            // now, the list would take the press's release as a click outside it and close.
            if (reason == Qt::MouseFocusReason) {
                m_pressVisit = true;
                return false;
            }
            if (m_fill)
                m_fill(false);
            if (m_combo->count() > 0)
                m_combo->showPopup();
        } else if (event->type() == QEvent::MouseButtonPress) {
            // A press that brought the user here drops the list; with a fill, so does every press.
            const bool drops = std::exchange(m_pressVisit, false) || m_fill;
            if (!drops || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton || m_combo->view()->isVisible())
                return false;
            if (m_fill)
                m_fill(true);
            // The drop button (and a combo without a text box) drops the list on its own press.
            if (watched == m_combo->lineEdit() && m_combo->count() > 0) {
                m_combo->showPopup();
                if (m_combo->view()->isVisible())
                    new SwallowRelease(m_combo->view()->window());
            }
        }
        return false;
    }

private:
    QComboBox *m_combo;
    FocusVisits *m_visits;
    std::function<void(bool)> m_fill;
    bool m_pressVisit = false;
};
} // namespace

void dropListOnFocus(QComboBox *combo, std::function<void(bool byMouse)> fill)
{
    new DropOnFocusFilter(combo, std::move(fill));
}

void openMaximised(QWidget *window)
{
    // Only a mark for the main window, which maximises the frame it puts the window in. The
    // window's own state is left alone: set on a window not yet in its frame, it would make a
    // native window and lay out every page to size it, both thrown away when it is framed.
    window->setProperty("opensMaximised", true);
}

bool opensMaximised(const QWidget *window)
{
    return window->property("opensMaximised").toBool();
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

void onMdiActivation(QWidget *window, std::function<void()> activated)
{
    if (window && activated)
        new ActivationWatch(window, std::move(activated));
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

bool confirmDeletion(const QString &question)
{
    return msgBox(question, QStringLiteral("提示"), MsgIcon::Question, MsgButtons::YesNo) == MsgResult::Yes;
}

void addLabelled(QGridLayout *grid, const QString &label, QWidget *control, int row, int column, int span)
{
    if (!label.isEmpty()) {
        auto *l = new QLabel(label, control->parentWidget());
        l->setBuddy(control);
        grid->addWidget(l, row, column);
    }
    grid->addWidget(control, row, column + 1, 1, span);
}

QLineEdit *lockedBox(const QString &name, QWidget *parent, bool rightAligned)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
    e->setPalette(p);
    if (rightAligned)
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

QTableView *makeListGrid(const QString &name, const QString &caption, QWidget *parent)
{
    auto *grid = new QTableView(parent);
    useMeasuredHeaders(grid);
    grid->setObjectName(name);
    grid->setWindowTitle(caption);
    grid->setProperty("caption", caption);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    return grid;
}

QLabel *captionBar(const QString &text, const QString &name, QWidget *parent)
{
    auto *bar = new QLabel(text, parent);
    bar->setObjectName(name);
    bar->setAlignment(Qt::AlignCenter);
    bar->setFrameShape(QFrame::Panel);
    bar->setFrameShadow(QFrame::Raised);
    bar->setBackgroundRole(QPalette::Button);
    bar->setAutoFillBackground(true);
    return bar;
}
