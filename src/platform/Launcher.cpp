/*
 * Opens files with the desktop's default program and starts other programs detached. launcher()
 * returns the test replacement when one is set, else the desktop one.
 */
#include "platform/Launcher.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
class DesktopLauncher final : public Launcher
{
public:
    bool openFile(const QString &path) override
    {
        // The desktop's opener starts and returns at once even when no program handles the
        // file's kind; where the desktop can say so, ask first.
        const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (!xdgMime.isEmpty()) {
            QProcess query;
            query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                                  QMimeDatabase().mimeTypeForFile(path).name()});
            // Only a query that finished within three seconds, exited normally with code 0 and
            // printed nothing counts as no handler. A timeout, a failed query or a missing
            // xdg-mime goes on to the opener.
            if (query.waitForFinished(3000) && query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
                && query.readAllStandardOutput().trimmed().isEmpty())
                return false;
        }
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    bool startProgram(const QString &program, const QStringList &arguments) override
    {
        // Only whether the program started is reported; it runs on independently of this process.
        return QProcess::startDetached(program, arguments);
    }
};
DesktopLauncher gDesktop;
Launcher *gLauncher = nullptr;
} // namespace

Launcher &launcher()
{
    return gLauncher ? *gLauncher : static_cast<Launcher &>(gDesktop);
}

void setLauncher(Launcher *replacement)
{
    gLauncher = replacement;
}
