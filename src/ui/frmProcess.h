#pragma once
#include <QElapsedTimer>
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

// Lets a long loop show its progress at most every 20 ms: the bar still moves smoothly, and a
// repaint costs more than a step of most work (a repaint per percent was a tenth of a quick
// copy). The first step is always shown.
class ProgressThrottle
{
public:
    // Whether a step should be shown now; the caller builds its text only then.
    bool due()
    {
        if (m_shown.isValid() && m_shown.elapsed() < 20)
            return false;
        m_shown.start();
        return true;
    }

private:
    QElapsedTimer m_shown;
};
