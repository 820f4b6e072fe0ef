#pragma once
#include <QString>

// Hands a file to the desktop's program for its kind (spreadsheets, drawings).
class Launcher
{
public:
    virtual ~Launcher() = default;
    // False when nothing could open it.
    virtual bool openFile(const QString &path) = 0;
    // Starts another program detached (the system-information tool).
    virtual bool startProgram(const QString &program, const QStringList &arguments) = 0;
};

Launcher &launcher();
void setLauncher(Launcher *replacement); // tests; nullptr restores the desktop one
