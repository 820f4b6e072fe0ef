/*
 * Builds the program's MDI main window: a client area that paints a centred logo, a menu bar whose
 * items open child windows by class name or run system commands, four status panels with a clock
 * and a progress bar, and hidden menus that forward edit and toolbar commands to the active child.
 * Menu enabling rests on two maps: m_own holds each name's own flag and m_topOf links an item to
 * its top menu, and applyMenuStates recomputes the actions from both. Child windows are made
 * through windowFactory, kept by class name in m_children and reused on later opens. An
 * application-wide event filter claims listed Ctrl keys before text boxes take them and triggers
 * their menu actions under the same menu state.
 */
#include "shell/MDIMain.h"
#include "core/RightsCatalogue.h"
#include "shell/ConfigDb.h"
#include "shell/ProductInfo.h"
#include "shell/SystemCommands.h"
#include "shell/frmAbout.h"
#include "shell/frmSplash.h"
#include "core/ErrorBox.h"
#include "core/Sql.h"
#include "ui/WindowHelpers.h"
#include "ui/ProgressBar.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/HelpViewer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <exception>

namespace {

// The menu items that a rights column of the operators governs, in the columns' order.
const QStringList &rightsNames()
{
    // Read once on first use and kept for the program's life; rightsMenuNames and the start state
    // in buildMenus both read this copy.
    static const QStringList names = RightsCatalogue::columns();
    return names;
}

QKeySequence ctrl(Qt::Key key)
{
    return QKeySequence(Qt::CTRL | key);
}

} // namespace

// ---------------------------------------------------------------------------------------------

MdiClientArea::MdiClientArea(QWidget *parent) : QMdiArea(parent)
{
    setObjectName(QStringLiteral("MDIClient"));
    // The background of the client area: the grey of an inactive window border.
    setBackground(QColor(212, 208, 200));
}

void MdiClientArea::setLogo(const QPixmap &logo)
{
    m_logo = logo;
    // The viewport is repainted rather than the area itself, because paintEvent draws the logo on
    // the viewport.
    viewport()->update();
}

void MdiClientArea::paintEvent(QPaintEvent *event)
{
    // The base class paints the grey background first, so the logo lies on top; with no logo only
    // the background shows.
    QMdiArea::paintEvent(event);
    if (m_logo.isNull())
        return;
    // At its own size, neither stretched nor tiled, in the middle of the area.
    QPainter p(viewport());
    // deviceIndependentSize divides by the pixmap's device pixel ratio: a 200x100 pixmap at ratio
    // 2 is centred as 100x50, so a 600x400 viewport places it at (250, 175). A logo larger than
    // the viewport gets a negative offset and is clipped on both sides.
    const QSize size = m_logo.deviceIndependentSize().toSize();
    const QPoint at((viewport()->width() - size.width()) / 2, (viewport()->height() - size.height()) / 2);
    p.drawPixmap(at, m_logo);
}

// ---------------------------------------------------------------------------------------------

MDIMain::MDIMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MDIMain"));
    setWindowTitle(productTitle());
    setWindowIcon(programIcon());
    setHelpContext(this, 1);

    m_area = new MdiClientArea(this);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_area);

    // buildMenus fills m_own before applyMenuStates reads it; buildStatusBar makes the m_panels
    // that load() and setHint use later.
    buildMenus();
    buildStatusBar();
    applyMenuStates();
    resize(1024, 700);

    // Installed on the whole application, so key events for any widget, including text boxes
    // inside child windows, pass eventFilter first.
    qApp->installEventFilter(this);
    // Registered last, once menus and panels exist, so anything reached through these hooks is
    // already built.
    setWindowHost(this);
    setMainWindowApi(this);
}

MDIMain::~MDIMain()
{
    // Each hook is cleared only while it still points here, so a window registered after this one
    // keeps its registration.
    qApp->removeEventFilter(this);
    if (windowHost() == this)
        setWindowHost(nullptr);
    if (mainWindowApi() == this)
        setMainWindowApi(nullptr);
}

void MDIMain::load()
{
    m_panels[0]->setToolTip(QStringLiteral("系统提示区"));
    // Panel 4 shows the date once, at load; only the time panel is kept current by the timer.
    m_panels[3]->setText(dateText(Clock::today()));
    runSplash(this);
}

// ---------------------------------------------------------------------------------------------
// Menus

QMenu *MDIMain::addTopMenu(const QString &caption, const QString &name, bool visible)
{
    // A hidden top menu gets its object names but stays out of the menu bar, m_topNames and
    // m_actions; its items work only through the window owning their actions.
    auto *menu = new QMenu(caption, this);
    menu->setObjectName(name);
    // The menu action carries the same name, so setMenuEnabled and isMenuUsable reach a top menu
    // by the same name as an item.
    menu->menuAction()->setObjectName(name);
    if (visible) {
        menuBar()->addMenu(menu);
        m_topNames << name;
        m_actions.insert(name, menu->menuAction());
    }
    return menu;
}

QAction *MDIMain::addItem(QMenu *menu, const QString &caption, const QString &name, const QKeySequence &shortcut,
                          const QString &top, std::function<void()> command)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        // With WindowShortcut the key works anywhere in the main window, child windows included,
        // not only while the menu is open.
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // The command is moved into the slot; using this as context ends the connection when the
    // window is destroyed.
    connect(a, &QAction::triggered, this, [command = std::move(command)] { command(); });
    // An empty top means no rights entry: the item is in neither m_actions nor m_topOf, so
    // applyMenuStates never touches it.
    if (!top.isEmpty()) {
        m_actions.insert(name, a);
        m_topOf.insert(name, top);
    }
    return a;
}

void MDIMain::buildMenus()
{
    menuBar()->setObjectName(QStringLiteral("menuBar"));
    // Each command captures the class name by value; front decides whether openChild also calls
    // BringToFront.
    auto child = [this](const char *cls, bool front = true) {
        const QString name = QString::fromLatin1(cls);
        return [this, name, front] { openChild(name, front); };
    };
    const QKeySequence none;

    // 系统
    QMenu *sys = addTopMenu(QStringLiteral("系统(&S)"), QStringLiteral("mnusys"), true);
    addItem(sys, QStringLiteral("系统注册"), QStringLiteral("mnuSysRegister"), none, QStringLiteral("mnusys"),
            [this] { runRegisterDialog(this); });
    addItem(sys, QStringLiteral("用户管理"), QStringLiteral("mnuSysUser"), none, QStringLiteral("mnusys"),
            child("frmOperatorPurview"));
    addItem(sys, QStringLiteral("更改密码"), QStringLiteral("mnuSysPassword"), none, QStringLiteral("mnusys"),
            [this] { runPasswordDialog(this); });
    sys->addSeparator();
    addItem(sys, QStringLiteral("登录系统"), QStringLiteral("mnusystemlogin"), none, QStringLiteral("mnusys"),
            [this] { signIn(); });
    addItem(sys, QStringLiteral("账套管理"), QStringLiteral("mnusyssuit"), none, QStringLiteral("mnusys"),
            [this] { runSuitListDialog(this); });
    QAction *quit = addItem(sys, QStringLiteral("退出系统"), QStringLiteral("mnuQuit"), ctrl(Qt::Key_Q), {},
                            [this] { close(); });
    // Only m_topOf holds the quit item, so applyMenuStates finds it by object name and disables it
    // together with 系统; with no flag of its own in m_own, the default true applies.
    m_topOf.insert(quit->objectName(), QStringLiteral("mnusys")); // no right, but under 系统

    // 数据初始化
    QMenu *init = addTopMenu(QStringLiteral("数据初始化(&B)"), QStringLiteral("mnuInit"), true);
    const QString tInit = QStringLiteral("mnuInit");
    addItem(init, QStringLiteral("活动类型定义"), QStringLiteral("mnuInitActiveClass"), none, tInit,
            child("frmActiveClass"));
    addItem(init, QStringLiteral("活动定义"), QStringLiteral("mnuInitActive"), none, tInit, child("frmActive"));
    addItem(init, QStringLiteral("活动资源定义"), QStringLiteral("mnuInitResource"), none, tInit,
            child("frmResource"));

    // 基础信息
    QMenu *info = addTopMenu(QStringLiteral("基础信息(&I)"), QStringLiteral("mnuInfo"), true);
    const QString tInfo = QStringLiteral("mnuInfo");
    addItem(info, QStringLiteral("场馆维护"), QStringLiteral("mnuinfoinvest"), none, tInfo, child("frmScene"));
    addItem(info, QStringLiteral("展会信息"), QStringLiteral("mnuAcctFinal"), ctrl(Qt::Key_A), tInfo,
            child("frmFairdex"));
    info->addSeparator();
    addItem(info, QStringLiteral("单位人员维护"), QStringLiteral("mnuBookProject"), none, tInfo,
            [this] { openCompanyWindow(); });
    addItem(info, QStringLiteral("地区维护"), QStringLiteral("mnuinfobookbudget"), none, tInfo, child("frmArea"));
    info->addSeparator();
    addItem(info, QStringLiteral("展品类别维护"), QStringLiteral("mnuinfoSampleClass"), none, tInfo,
            child("frmSampleClass"));
    addItem(info, QStringLiteral("单位级别维护"), QStringLiteral("mnuInfoCompanyClass"), none, tInfo,
            child("frmCompanyClass"));
    addItem(info, QStringLiteral("单位性质维护"), QStringLiteral("mnuinfoCompanyType"), none, tInfo,
            child("frmCompanyType"));
    addItem(info, QStringLiteral("人员业务性质"), QStringLiteral("mnuInfoBusiness"), none, tInfo,
            child("frmBusiness"));

    // 展会管理
    QMenu *fair = addTopMenu(QStringLiteral("展会管理(&A)"), QStringLiteral("mnuFair"), true);
    const QString tFair = QStringLiteral("mnuFair");
    addItem(fair, QStringLiteral("邀请函管理"), QStringLiteral("mnuFairdexLetter"), none, tFair, child("frmInvite"));
    fair->addSeparator();
    addItem(fair, QStringLiteral("展会展品信息"), QStringLiteral("mnuAcctQuery"), none, tFair, child("frmSample"));
    addItem(fair, QStringLiteral("个人参观服务"), QStringLiteral("mnuFairdexPersonal"), none, tFair,
            child("frmPersonal", false));

    // 展会服务管理
    QMenu *service = addTopMenu(QStringLiteral("展会服务管理(&Q)"), QStringLiteral("mnuFairService"), true);
    const QString tService = QStringLiteral("mnuFairService");
    addItem(service, QStringLiteral("活动资源管理"), QStringLiteral("mnuInformationResource"), none, tService,
            child("frmActiveResource"));
    service->addSeparator();
    addItem(service, QStringLiteral("单位活动管理"), QStringLiteral("mnuFairServiceActive"), none, tService,
            child("frmCompanyActive"));
    addItem(service, QStringLiteral("活动收费管理"), QStringLiteral("mnuFairServiceCharge"), none, tService,
            child("frmCharge"));

    // 查询与报表
    QMenu *query = addTopMenu(QStringLiteral("查询与报表(&R)"), QStringLiteral("mnuQueryReport"), true);
    const QString tQuery = QStringLiteral("mnuQueryReport");
    addItem(query, QStringLiteral("展会综合报表"), QStringLiteral("mnuTotalReport"), none, tQuery,
            child("frmQueryActiveTotal", false));
    addItem(query, QStringLiteral("展会综合查询"), QStringLiteral("MnuTotalQuery"), none, tQuery,
            child("frmQueryFairTotal", false));
    query->addSeparator();
    addItem(query, QStringLiteral("展会活动查询"), QStringLiteral("mnuFairServiceQuery"), none, tQuery,
            child("frmActiveQuery"));
    addItem(query, QStringLiteral("展会资源查询"), QStringLiteral("MnuResourceQuery"), none, tQuery,
            child("frmResourceQuery"));
    query->addSeparator();
    addItem(query, QStringLiteral("付款情况查询"), QStringLiteral("mnuQueryCharge"), none, tQuery,
            child("frmQueryCharge"));

    // 工具
    QMenu *tools = addTopMenu(QStringLiteral("工具(&T)"), QStringLiteral("mnuData"), true);
    const QString tTools = QStringLiteral("mnuData");
    addItem(tools, QStringLiteral("数据备份"), QStringLiteral("mnuDataBackup"), ctrl(Qt::Key_B), tTools,
            [this] { runBackup(this); });
    addItem(tools, QStringLiteral("数据恢复 "), QStringLiteral("mnuDataRestore"), none, tTools,
            [this] { runRestore(this); });

    // 帮助: no rights.
    QMenu *help = addTopMenu(QStringLiteral("帮助(&H)"), QStringLiteral("mnuHelp"), true);
    // Taken out again so that no rights state can disable 帮助; its items carry no top, so they stay
    // enabled.
    m_topNames.removeAll(QStringLiteral("mnuHelp"));
    m_actions.remove(QStringLiteral("mnuHelp"));
    addItem(help, QStringLiteral("帮助主题"), QStringLiteral("mnuHelpSys"), ctrl(Qt::Key_H), {},
            [this] { showHelpTopics(); });
    addItem(help, QStringLiteral("关于") + productTitle() + QStringLiteral("(&A)..."), QStringLiteral("mnuHelpAbout"),
            none, {}, [this] { showAbout(); });

    // The hidden menus of command forwarding. Their actions also belong to the window so
    // that their shortcuts work without the menus being shown.
    m_mnuEdit = addTopMenu(QStringLiteral("编辑"), QStringLiteral("mnuEdit"), false);
    addItem(m_mnuEdit, QStringLiteral("剪切"), QStringLiteral("mnuEditCut"), ctrl(Qt::Key_X), {},
            [this] { forwardCommand(QStringLiteral("cut"), {}); });
    addItem(m_mnuEdit, QStringLiteral("粘贴"), QStringLiteral("mnuEditPaste"), ctrl(Qt::Key_V), {},
            [this] { forwardCommand(QStringLiteral("paste"), {}); });
    addItem(m_mnuEdit, QStringLiteral("新记录"), QStringLiteral("mnuEditAdd"), none, {},
            [this] { forwardCommand(QStringLiteral("new"), {}); });
    addItem(m_mnuEdit, QStringLiteral("删除"), QStringLiteral("mnuEditDelete"), none, {},
            [this] { forwardCommand(QStringLiteral("delete"), {}); });
    addActions(m_mnuEdit->actions());

    m_mnushort = addTopMenu(QStringLiteral("编辑(&E)"), QStringLiteral("mnushort"), false);
    // The second argument is the place shown in the error box when the active window cannot take
    // the command; the 编辑 items pass none and fail silently.
    addItem(m_mnushort, QStringLiteral("新增"), QStringLiteral("mnushortadd"), ctrl(Qt::Key_N), {},
            [this] { forwardCommand(QStringLiteral("new"), QStringLiteral("085")); });
    addItem(m_mnushort, QStringLiteral("保存"), QStringLiteral("mnushortsave"), ctrl(Qt::Key_S), {},
            [this] { forwardCommand(QStringLiteral("save"), QStringLiteral("088")); });
    addItem(m_mnushort, QStringLiteral("取消"), QStringLiteral("mnushortundo"), ctrl(Qt::Key_U), {},
            [this] { forwardCommand(QStringLiteral("undo"), QStringLiteral("089")); });
    addItem(m_mnushort, QStringLiteral("删除"), QStringLiteral("mnushortdelete"), ctrl(Qt::Key_D), {},
            [this] { forwardCommand(QStringLiteral("delete"), QStringLiteral("086")); });
    addItem(m_mnushort, QStringLiteral("刷新"), QStringLiteral("mnushortrefresh"), ctrl(Qt::Key_R), {},
            [this] { forwardCommand(QStringLiteral("refresh"), QStringLiteral("087")); });
    addActions(m_mnushort->actions());

    // Keys that must reach their menu commands even from a text box (which would otherwise
    // claim Ctrl+U, Ctrl+A... for its own editing).
    const QList<QPair<int, QString>> claimed = {
        {Qt::Key_N, QStringLiteral("mnushortadd")},     {Qt::Key_S, QStringLiteral("mnushortsave")},
        {Qt::Key_U, QStringLiteral("mnushortundo")},    {Qt::Key_D, QStringLiteral("mnushortdelete")},
        {Qt::Key_R, QStringLiteral("mnushortrefresh")}, {Qt::Key_A, QStringLiteral("mnuAcctFinal")},
        {Qt::Key_B, QStringLiteral("mnuDataBackup")},   {Qt::Key_Q, QStringLiteral("mnuQuit")},
        {Qt::Key_H, QStringLiteral("mnuHelpSys")},
    };
    // QObject::findChild is named outright because this class's own findChild looks up child
    // windows by class; it searches all descendants, and a name it does not find leaves a null
    // action, which eventFilter claims without running anything.
    for (const auto &[key, name] : claimed)
        m_claimedKeys.insert(key, QObject::findChild<QAction *>(name));

    // At start only 系统 (with 登录系统, 账套管理, 退出系统) and 帮助 can be used.
    for (const QString &name : rightsNames())
        m_own.insert(name, true);
    // Inserted after the rights columns, so these nine names end off even if a column set them on.
    for (const char *off : {"mnuSysRegister", "mnuSysUser", "mnuSysPassword", "mnuInit", "mnuInfo", "mnuFair",
                            "mnuFairService", "mnuQueryReport", "mnuData"})
        m_own.insert(QString::fromLatin1(off), false);
}

void MDIMain::applyMenuStates()
{
    // A top menu takes its own flag; a name missing from m_own counts as true.
    for (const QString &top : std::as_const(m_topNames))
        m_actions.value(top)->setEnabled(m_own.value(top, true));
    // An item of a disabled top menu is disabled too, so that its shortcut does nothing.
    for (auto it = m_topOf.cbegin(); it != m_topOf.cend(); ++it) {
        // Items in m_actions are found directly, others by object name. Example: mnuSysPassword
        // with mnusys on and its own flag off ends disabled; with its own flag on but mnusys off,
        // it is disabled as well.
        QAction *a = m_actions.value(it.key());
        if (!a)
            a = QObject::findChild<QAction *>(it.key());
        if (a)
            a->setEnabled(m_own.value(it.key(), true) && m_own.value(it.value(), true));
    }
}

void MDIMain::setMenuEnabled(const QString &menuName, bool enabled)
{
    // Only names in m_actions, the visible top menus and items given a top, can be switched;
    // mnuHelp, mnuQuit and the hidden-menu items are ignored.
    if (!m_actions.contains(menuName))
        return;
    m_own.insert(menuName, enabled);
    applyMenuStates();
}

QStringList MDIMain::rightsMenuNames() const
{
    return rightsNames();
}

bool MDIMain::isMenuUsable(const QString &menuName) const
{
    // The item's enabled state and its top menu's own flag are checked apart, so an item enabled
    // by other code still counts as unusable under a switched-off top. A name with no top needs
    // only the first check.
    const QAction *a = m_actions.value(menuName);
    if (!a)
        a = QObject::findChild<QAction *>(menuName);
    if (!a || !a->isEnabled())
        return false;
    const QString top = m_topOf.value(menuName);
    return top.isEmpty() || m_own.value(top, true);
}

QMenu *MDIMain::editMenu() const
{
    return m_mnuEdit;
}

void MDIMain::setPasteEnabled(bool enabled)
{
    // The paste action is searched among all descendants by name; nothing happens if it is absent.
    if (QAction *paste = QObject::findChild<QAction *>(QStringLiteral("mnuEditPaste")))
        paste->setEnabled(enabled);
}

// ---------------------------------------------------------------------------------------------
// Status bar

void MDIMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("staMDI"));
    bar->setSizeGripEnabled(true);
    // Zero marks the one stretching panel: panel 2 takes the rest of the width, at least 40
    // pixels, while the others keep a fixed width.
    const int widths[4] = {100, 0, 120, 96};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(bar);
        label->setObjectName(QStringLiteral("staMDIPanel%1").arg(i + 1));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setIndent(4);
        if (widths[i] > 0)
            label->setFixedWidth(widths[i]);
        else
            label->setMinimumWidth(40);
        // Stretch 1 for the zero-width panel only, so a widening hint panel shrinks panel 2 rather
        // than pushing the others.
        bar->addWidget(label, widths[i] > 0 ? 0 : 1);
        m_panels[i] = label;
    }
    m_panels[2]->setAlignment(Qt::AlignCenter);
    m_panels[3]->setAlignment(Qt::AlignCenter);
    // The progress of a print or another long blocking piece of work, shown only while it runs.
    auto *progress = new ProgressBar(bar);
    progress->setObjectName(QStringLiteral("staMDIProgress"));
    progress->setFixedSize(160, 18);
    bar->addPermanentWidget(progress);
    // Registered globally, so long work elsewhere can report into this bar.
    WorkProgress::setBar(progress);
    // The time panel keeps itself current.
    m_clock = new QTimer(this);
    auto tick = [this] { m_panels[2]->setText(Clock::now().time().toString(QStringLiteral("HH:mm"))); };
    connect(m_clock, &QTimer::timeout, this, tick);
    // Run once at once so the panel is filled before the first timeout; a one-second interval
    // shows a new minute within a second of it.
    tick();
    m_clock->start(1000);
}

void MDIMain::setStatusPanel(int panel, const QString &text)
{
    // Callers number panels 1 to 4; any other number is ignored, and the two readers below give an
    // empty text or null for it.
    if (panel >= 1 && panel <= 4)
        m_panels[panel - 1]->setText(text);
}

QString MDIMain::statusPanelText(int panel) const
{
    return panel >= 1 && panel <= 4 ? m_panels[panel - 1]->text() : QString();
}

QLabel *MDIMain::statusPanel(int panel) const
{
    return panel >= 1 && panel <= 4 ? m_panels[panel - 1] : nullptr;
}

void MDIMain::setHint(const QString &text)
{
    setStatusPanel(1, text);
    // The hint panel is 100 pixels wide unless a hint needs more (a window's hint is longer).
    QLabel *panel = m_panels[0];
    // Example: a hint 150 pixels wide with indent 4 and a frame width of 2 needs 150+4+4+8 = 166
    // pixels, so the panel widens to 166; a 60-pixel hint needs 74 and the panel stays at 100.
    const int needed = panel->fontMetrics().horizontalAdvance(text) + panel->indent() + 2 * panel->frameWidth() + 8;
    panel->setFixedWidth(qMax(100, needed));
}

void MDIMain::setLogo(const QPixmap &picture)
{
    m_area->setLogo(picture);
}

// ---------------------------------------------------------------------------------------------
// Child windows

QWidget *MDIMain::findChild(const QString &className) const
{
    // A class never opened gives null, which is what makes ensureChild build it.
    QWidget *w = m_children.value(className).data();
    return w;
}

QWidget *MDIMain::ensureChild(const QString &className)
{
    // An existing window is reused, so through this method each class has one child window at a
    // time.
    if (QWidget *w = findChild(className))
        return w;
    // A class with no factory, or a factory returning null, opens nothing and leaves m_children
    // unchanged.
    const WindowFactory factory = windowFactory(className);
    if (!factory)
        return nullptr;
    QWidget *w = factory();
    if (!w)
        return nullptr;
    if (w->objectName().isEmpty())
        w->setObjectName(className);
    // Asked before addSubWindow wraps the widget and stored on the frame for openChild's first
    // showing.
    const bool maximised = opensMaximised(w);
    QMdiSubWindow *sub = m_area->addSubWindow(w);
    // Closing the frame deletes it and, with it, the widget.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName(className + QStringLiteral("_sub"));
    sub->setWindowIcon(w->windowIcon().isNull() ? programIcon() : w->windowIcon());
    sub->setProperty("maximised", maximised);
    // A window that closes itself (its "return" command) takes its frame with it.
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Queued: when the frame itself is closing and deleting the window, the call is dropped
    // together with the frame.
    connect(w, &QObject::destroyed, sub, [sub] { QMetaObject::invokeMethod(sub, "close", Qt::QueuedConnection); });
    m_children.insert(className, w);
    return w;
}

QWidget *MDIMain::openChild(const QString &className, bool bringToFront)
{
    QWidget *w = ensureChild(className);
    if (!w)
        return nullptr; // not (yet) part of the program: nothing opens
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    // A window that opens maximised does so whatever child is active; once open, the user's
    // own sizing stands.
    if (sub && (!sub->isVisible() || !sub->property("shown").toBool())) {
        sub->setProperty("shown", true);
        w->show();
        if (sub->property("maximised").toBool())
            sub->showMaximized();
        else
            sub->show();
    }
    w->show();
    if (sub)
        m_area->setActiveSubWindow(sub);
    // Items built with front false, such as 个人参观服务 and the two totals in 查询与报表, skip this.
    if (bringToFront)
        BringToFront(w);
    return w;
}

QWidget *MDIMain::showChild(const QString &className)
{
    return openChild(className, true);
}

void MDIMain::openCompanyWindow()
{
    // Tab 3 of the company window is hidden on every use of the item, also when the window
    // is already open; hiding it loads the window first.
    QWidget *w = ensureChild(QStringLiteral("frmCompany"));
    if (!w)
        return;
    // QObject's lookup by name; without a tab widget named SSTab1 holding more than three tabs,
    // the window opens with all its tabs.
    if (auto *tabs = w->QObject::findChild<QTabWidget *>(QStringLiteral("SSTab1")); tabs && tabs->count() > 3)
        tabs->setTabVisible(3, false);
    openChild(QStringLiteral("frmCompany"), false);
}

bool MDIMain::closeAllChildren()
{
    // Copied into guarded pointers first because closing one frame can delete others; a frame
    // already gone is skipped.
    QList<QPointer<QMdiSubWindow>> subs;
    for (QMdiSubWindow *sub : m_area->subWindowList(QMdiArea::CreationOrder))
        subs.append(sub);
    for (const QPointer<QMdiSubWindow> &sub : std::as_const(subs))
        if (sub && !sub->close())
            return false;
    return true;
}

QWidget *MDIMain::activeChild() const
{
    QMdiSubWindow *sub = m_area->activeSubWindow();
    // activeSubWindow is null while the main window itself is inactive, so the current frame
    // stands in; a hidden frame gives null.
    if (!sub)
        sub = m_area->currentSubWindow();
    return sub && sub->isVisible() ? sub->widget() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Command forwarding

void MDIMain::forwardCommand(const QString &key, const QString &place)
{
    const bool report = !place.isEmpty();
    QWidget *child = activeChild();
    // The active child may or may not implement ToolbarCommands; no child or another kind of
    // window gives null.
    auto *commands = dynamic_cast<ToolbarCommands *>(child);
    if (!commands) {
        if (report)
            showErrorBox(QString::number(NoCommandWindow), place, QStringLiteral("当前窗口不接受工具栏命令"));
        return;
    }
    QAction *button = commands->toolbarButton(key);
    if (!button) {
        if (report)
            showErrorBox(QString::number(NoSuchButton), place,
                         QStringLiteral("当前窗口的工具栏没有“%1”按钮").arg(key));
        return;
    }
    // The command obeys the button's state, as a click would.
    if (!button->isEnabled())
        return;
    try {
        // A std::exception from the child's handler is shown with the place and does not leave
        // this method.
        commands->Toolbar1_ButtonClick(button);
    } catch (const std::exception &e) {
        showErrorBox(QString::number(CommandFailed), place, QString::fromLocal8Bit(e.what()));
    }
}

bool MDIMain::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // ShortcutOverride comes before the key press and decides whether a text box or the shortcut
    // map gets the key.
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    // Ctrl alone, keypad flag ignored, with a listed key; Ctrl+Shift+S or a plain S passes
    // through.
    if ((ke->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier || !m_claimedKeys.contains(ke->key()))
        return QMainWindow::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    // Keys in other top-level windows, such as dialogs, keep their usual meaning.
    if (!w || w->window() != this)
        return QMainWindow::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Claim the key: neither the shortcut map nor the text box acts on it; the key press
        // that follows runs the menu command below, once.
        ke->accept();
        return true;
    }
    QWidget *focus = QApplication::focusWidget();
    // The application filter sees a key press once for each widget it is passed on to; only the
    // copy at the focus widget, or at the main window when nothing has focus, runs the command.
    if (focus ? w != focus : w != this)
        return true; // a copy travelling on to a parent: already handled
    QAction *a = m_claimedKeys.value(ke->key());
    ke->accept();
    // The action's own state and isMenuUsable's top-menu check must both pass; the key is consumed
    // either way.
    if (a && a->isEnabled() && isMenuUsable(a->objectName()))
        a->trigger();
    return true;
}

// ---------------------------------------------------------------------------------------------
// System and help commands

void MDIMain::signIn()
{
    bool ok = false;
    QSqlError error;
    // ok tells a failed read apart from an empty list: the first shows the database error, the
    // second asks for an account set.
    const bool any = ConfigDb::hasAccountSets(&ok, &error);
    if (!ok) {
        showErrorBox(error, QString());
        return;
    }
    if (!any) {
        msgBox(QStringLiteral("请设置账套！"), QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }
    // The dialog's result is not used here.
    runLoginDialog(this);
}

void MDIMain::showHelpTopics()
{
    Help::show(QString::fromLatin1(Help::kMenuBook), 0, this);
}

void MDIMain::showAbout()
{
    frmAbout about(this);
    about.exec();
}

void MDIMain::comeForward()
{
    // A minimised window comes back maximised, not at its earlier size.
    if (isMinimized())
        showMaximized();
    raise();
    activateWindow();
}

void MDIMain::closeEvent(QCloseEvent *event)
{
    // Nothing is asked and nothing is written: every window goes with the main window.
    event->accept();
    // Emitted after the event is accepted, while the window still exists.
    emit closing();
}
