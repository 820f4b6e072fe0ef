#include "platform/Launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace {
class DesktopLauncher final : public Launcher
{
public:
    bool openFile(const QString &path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
    bool startProgram(const QString &program, const QStringList &arguments) override
    {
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
