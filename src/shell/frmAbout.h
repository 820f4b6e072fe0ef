#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The about window: product, version and the organisation's name.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);
    // Starts the system-information tool named by the setting "tools/sysinfo" (the
    // environment variable FAIRDEX_SYSINFO overrides it); tells the user when it cannot.
    void StartSysInfo();
    static QString sysInfoProgram();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
