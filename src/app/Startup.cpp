#include "app/Startup.h"
#include "app/AllWindows.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Heap.h"
#include "core/Sql.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Home.h"
#include "platform/PaintThreads.h"
#include "platform/QtChinese.h"
#include "platform/SingleInstance.h"
#include "platform/Workstation.h"
#include "shell/ConfigDb.h"
#include "shell/MDIMain.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <memory>

namespace {

void learnWorkstationName()
{
    QString name;
    if (readWorkstationName(&name)) {
        gWorkstation = name;
        return;
    }
    QString answer;
    if (dialogs().inputText(QStringLiteral("注册表不能识别工作站机器名，请输入本工作站名"), QString(), QString(),
                            &answer))
        gWorkstation = normaliseWorkstationName(answer);
    else
        gWorkstation.clear();
}

} // namespace

StartupResult startFairdex(const StartupOptions &options)
{
    StartupResult result;

    // Dates are shown and written as "yyyy-MM-dd" by the program itself; the system's
    // regional settings are left as they are.

    if (options.singleInstance) {
        auto *instance = new SingleInstance(QString::fromLatin1(kAppTitle), qApp);
        QString display;
        if (instance->anotherIsRunning(&display)) {
            delete instance;
            // The running one comes forward. On another display the user here would not see
            // it, so this start says where it is before it ends.
            if (!display.isEmpty() && display != SingleInstance::currentDisplay())
                msgBox(QStringLiteral("本程序已经在显示 ") + display
                       + QStringLiteral(" 上运行，每个用户同时只能运行一个。请在那里使用它，或先在那里退出。"));
            return result;
        }
        instance->listen();
        QObject::connect(instance, &SingleInstance::activationRequested, qApp, [] {
            if (auto *main = qobject_cast<MDIMain *>(dynamic_cast<QObject *>(windowHost())))
                main->comeForward();
        });
    }

    learnWorkstationName();

    QSqlError error;
    if (!ConfigDb::open(&error)) {
        msgBox(sqlErrorText(error) + QStringLiteral("无法打开系统配置文件：") + QDir::fromNativeSeparators(programHome())
               + QStringLiteral("/Fairdex.CFG，请检查文件是否存在或未被损坏！"));
        result.exitCode = kExitNoConfiguration;
        return result;
    }

    // The default account set: the operator can work at once or sign in later; a failure
    // here is not reported (sign-in reconnects).
    QString connectString;
    if (ConfigDb::defaultConnectString(&connectString))
        openDataConnection(connectString);

    auto window = std::make_unique<MDIMain>();
    window->load(); // ends when the splash has closed
    // Maximised; without a window manager to honour that, at least the whole screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->availableGeometry());
    window->showMaximized();
    gLoginDate = Clock::today();
    result.window = window.release();
    return result;
}

int runFairdex(int argc, char *argv[])
{
    setUpHeap();
    QApplication app(argc, argv);
    setUpPaintThreads();
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    installQtChinese();
    registerAllWindows();
    const StartupResult started = startFairdex();
    if (!started.window)
        return started.exitCode;
    std::unique_ptr<MDIMain> window(started.window);
    QObject::connect(window.get(), &MDIMain::closing, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
