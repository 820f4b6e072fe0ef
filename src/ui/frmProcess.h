#pragma once
#include <QWidget>

class QLabel;
class ProgressBar;

// The progress window of a long operation: a small window that stays above all other
// windows until the operation closes it. It has no action of its own.
class frmProcess : public QWidget
{
    Q_OBJECT
public:
    // Placed at its fixed spot on the screen; parent it to the main window.
    explicit frmProcess(QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    ProgressBar *progressBar() const { return m_bar; }
    // Sets the label (sized to its text) and the percentage, and repaints at once.
    void setProgress(int percent, const QString &text);

private:
    QLabel *m_label = nullptr;
    ProgressBar *m_bar = nullptr;
};
