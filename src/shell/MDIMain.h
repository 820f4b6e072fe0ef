#pragma once
#include "ui/WindowHost.h"
#include "shell/MainWindowApi.h"

#include <QHash>
#include <QMainWindow>
#include <QMdiArea>
#include <QPixmap>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QTimer;

// The client area of the main window: the child windows over a plain background with the
// login fair's logo drawn at its own size.
class MdiClientArea : public QMdiArea
{
    Q_OBJECT
public:
    explicit MdiClientArea(QWidget *parent);
    void setLogo(const QPixmap &logo);
    const QPixmap &logo() const { return m_logo; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_logo;
};

// The main window: menus, status bar "staMDI", the child windows (one instance per class),
// and the forwarding of shortcut commands to the active child window's toolbar.
class MDIMain : public QMainWindow, public WindowHost, public MainWindowApi
{
    Q_OBJECT
public:
    explicit MDIMain(QWidget *parent = nullptr);
    ~MDIMain() override;

    // The window's load: the hint panel's tooltip, the date panel, then the splash (modal).
    void load();

    // WindowHost
    QWidget *showChild(const QString &className) override;
    QWidget *findChild(const QString &className) const override;
    using QObject::findChild;
    bool closeAllChildren() override;
    QMenu *editMenu() const override;
    void setPasteEnabled(bool enabled) override;
    void setHint(const QString &text) override;
    QString currentHint() const override { return statusPanelText(1); }

    // MainWindowApi
    void setMenuEnabled(const QString &menuName, bool enabled) override;
    QStringList rightsMenuNames() const override;
    void setStatusPanel(int panel, const QString &text) override;
    void setLogo(const QPixmap &picture) override;

    MdiClientArea *clientArea() const { return m_area; }
    // The active child window, or nullptr when the main window itself is active.
    QWidget *activeChild() const;
    QString statusPanelText(int panel) const;
    QLabel *statusPanel(int panel) const;
    // Whether a menu item (or top menu) can be used now, its top menu included.
    bool isMenuUsable(const QString &menuName) const;
    // The error numbers of the forwarding failures that are ours (not the database's).
    enum ForwardError { NoCommandWindow = 9001, NoSuchButton = 9002, CommandFailed = 9003 };

    // The hidden menus' command: runs the active child window's toolbar button of the key.
    // With a place number, a failure shows the error box with it; without, a missing
    // window or button does nothing.
    void forwardCommand(const QString &key, const QString &place);

public slots:
    // A second start of the program asks the running one to come forward.
    void comeForward();

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildStatusBar();
    QAction *addItem(QMenu *menu, const QString &caption, const QString &name, const QKeySequence &shortcut,
                     const QString &top, std::function<void()> command);
    QMenu *addTopMenu(const QString &caption, const QString &name, bool visible);
    void applyMenuStates();
    QWidget *ensureChild(const QString &className);
    QWidget *openChild(const QString &className, bool bringToFront);
    void openCompanyWindow();
    void signIn();
    void showHelpTopics();
    void showAbout();

    MdiClientArea *m_area = nullptr;
    QLabel *m_panels[4] = {nullptr, nullptr, nullptr, nullptr};
    QTimer *m_clock = nullptr;
    QMenu *m_mnuEdit = nullptr;
    QMenu *m_mnushort = nullptr;
    QHash<QString, QPointer<QWidget>> m_children;
    // Menus by control name; the own enabled state of each, and the top menu of each item.
    QHash<QString, QAction *> m_actions;
    QHash<QString, bool> m_own;
    QHash<QString, QString> m_topOf;
    QStringList m_topNames;
    // The keys that reach the menus even while a text box has the focus.
    QHash<int, QAction *> m_claimedKeys;
};
