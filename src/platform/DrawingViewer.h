#pragma once
#include <QString>
#include <QStringList>

// The desktop's CAD viewer, started by this program on a drawing file. The program remembers
// the one viewer it started: whether it still runs, and ending it. A viewer the user started
// is never touched. The viewer is started detached, so closing the window or the program
// leaves it open.
class DrawingViewer
{
public:
    virtual ~DrawingViewer() = default;
    // Starts the viewer on the file; false with a reason when it could not be started.
    virtual bool open(const QString &path, QString *reason = nullptr) = 0;
    // The viewer this program started last still runs.
    virtual bool isRunning() const = 0;
    // Ends the viewer this program started (nothing when it no longer runs).
    virtual void close() = 0;
    // The file the viewer was started on; empty before the first start.
    virtual QString file() const = 0;
};

DrawingViewer &drawingViewer();
void setDrawingViewer(DrawingViewer *replacement); // tests; nullptr restores the desktop one

// The viewer's command: the environment's FAIRDEX_DRAWING_VIEWER, else the setting
// tools/drawingviewer, else "librecad". The command itself, never a desktop opener that
// returns at once.
QString drawingViewerCommand();
