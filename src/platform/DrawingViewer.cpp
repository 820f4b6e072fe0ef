/*
 * Starts the configured CAD viewer detached on a drawing and keeps its process id, program path
 * and file. Later calls use these to check through /proc whether that same process still runs, and
 * to end it. drawingViewer() returns the test replacement when one is set, else the one desktop
 * viewer.
 */
#include "platform/DrawingViewer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>

namespace {

// The viewer started by a process of its own, told apart from a later process that happens
// to get the same id by its command line.
class DesktopViewer final : public DrawingViewer
{
public:
    bool open(const QString &path, QString *reason) override
    {
        const QString command = drawingViewerCommand();
        // An empty result means no executable of that name was found, so nothing is started.
        const QString program = QStandardPaths::findExecutable(command);
        if (program.isEmpty()) {
            if (reason)
                *reason = QStringLiteral("（找不到看图程序 %1）").arg(command);
            return false;
        }
        qint64 pid = 0;
        // A pid of zero or less counts as a failed start too, since isRunning could not look such
        // a process up.
        if (!QProcess::startDetached(program, {path}, QString(), &pid) || pid <= 0) {
            if (reason)
                *reason = QStringLiteral("（不能启动看图程序 %1）").arg(command);
            return false;
        }
        // The three fields are set only after a successful start, so a failed open leaves the
        // earlier viewer's state as it was.
        m_pid = pid;
        m_program = program;
        m_file = path;
        return true;
    }

    bool isRunning() const override
    {
        if (m_pid <= 0)
            return false;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(m_pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            return false;
        // As started: the program (or, for a script, its interpreter and then the script) and
        // last the file.
        QList<QByteArray> args = cmdline.readAll().split('\0');
        // cmdline ends in a NUL, so the split leaves an empty last piece; dropping trailing
        // empties makes last() the file. Example: "librecad\0/d/a.dxf\0" gives ["librecad",
        // "/d/a.dxf", ""], then ["librecad", "/d/a.dxf"].
        while (!args.isEmpty() && args.last().isEmpty())
            args.removeLast();
        if (args.size() < 2 || QFile::decodeName(args.last()) != m_file)
            return false;
        const QString name = QFileInfo(m_program).fileName();
        bool same = false;
        // Only file names are compared, so a program reached through another path or run by an
        // interpreter still matches; the last argument, the file, is left out of the search.
        for (qsizetype i = 0; i + 1 < args.size() && !same; ++i)
            same = QFileInfo(QFile::decodeName(args.at(i))).fileName() == name;
        if (!same)
            return false;
        // A process that ended but was not reaped yet still has its entry.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray s = stat.readAll();
            // The process name in stat is in parentheses and may itself hold ')', so the last one
            // is taken; the state letter follows one space later, as in "1234 (librecad) Z", where
            // it stands at close + 2.
            const qsizetype close = s.lastIndexOf(')');
            if (close >= 0 && close + 2 < s.size() && s.at(close + 2) == 'Z')
                return false;
        }
        return true;
    }

    void close() override
    {
        // Only a process that still checks out as this viewer is signalled, so a process that
        // merely reuses the id is left alone.
        if (isRunning())
            ::kill(pid_t(m_pid), SIGTERM);
        // The id is cleared even when no signal was sent, so isRunning is false afterwards; file()
        // still returns the last file.
        m_pid = 0;
    }

    QString file() const override { return m_file; }

private:
    qint64 m_pid = 0;
    QString m_program;
    QString m_file;
};

DesktopViewer gDesktopViewer;
DrawingViewer *gDrawingViewer = nullptr;

} // namespace

DrawingViewer &drawingViewer()
{
    return gDrawingViewer ? *gDrawingViewer : static_cast<DrawingViewer &>(gDesktopViewer);
}

void setDrawingViewer(DrawingViewer *replacement)
{
    gDrawingViewer = replacement;
}

QString drawingViewerCommand()
{
    // A value of only blanks counts as unset and falls through to the setting.
    const QByteArray env = qgetenv("FAIRDEX_DRAWING_VIEWER");
    if (!env.trimmed().isEmpty())
        return QString::fromLocal8Bit(env).trimmed();
    const QString set = QSettings(QStringLiteral("Fairdex"), QStringLiteral("Fairdex"))
                            .value(QStringLiteral("tools/drawingviewer"))
                            .toString()
                            .trimmed();
    return set.isEmpty() ? QStringLiteral("librecad") : set;
}
