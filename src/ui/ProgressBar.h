#pragma once
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QVariantMap>
#include <QWidget>

#include <functional>

// The picture box of the progress control: keeps its drawing in a bitmap and repaints from it.
class ProgressPicture : public QFrame
{
    Q_OBJECT
public:
    explicit ProgressPicture(QWidget *parent);
    QImage &image() { return m_image; }
    const QImage &image() const { return m_image; }
    QSize drawingSize() const { return contentsRect().size(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

// A horizontal bar filled to a percentage with the percentage written in its middle ("45%").
// Where the bar covers the text the text shows inverted (white on the bar).
class ProgressBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qint16 Value READ value WRITE setValue)
    Q_PROPERTY(QColor ForeColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(int Appearance READ appearance)
public:
    explicit ProgressBar(QWidget *parent = nullptr);

    qint16 value() const { return m_value; }
    // Stores the value and redraws, also when the value is unchanged. Values outside
    // 0..100 are shown as they are (the bar is cut at the edges).
    void setValue(qint16 newValue);
    QColor foreColor() const { return m_foreColor; }
    // Takes effect at the next setting of the value.
    void setForeColor(const QColor &newForeColor);
    // 0 flat, 1 three-dimensional.
    int appearance() const;

    // The settings as a host's saved form keeps them: Value and ForeColor, each left out when
    // equal to its default (0; dark blue). Loading reads missing ones as the defaults and
    // draws nothing; the next setting of Value does.
    QVariantMap saveProperties() const;
    void loadProperties(const QVariantMap &bag);

    // The text of the last drawing ("45%"), empty before the first.
    QString text() const { return m_text; }
    // The drawn surface.
    QImage picture() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();

    ProgressPicture *m_picture = nullptr;
    qint16 m_value = 0;
    QColor m_foreColor;
    QString m_text;
};

// The progress of work the user waits on with the event loop blocked (a print): the main
// window's status-bar bar, shown while the object lives and moved by setPercent. The event loop
// cannot draw it meanwhile, so each move draws the bar and hands it to the screen at once (at
// most every few hundredths of a second), reading no input.
class WorkProgress
{
public:
    WorkProgress();
    ~WorkProgress();
    WorkProgress(const WorkProgress &) = delete;
    WorkProgress &operator=(const WorkProgress &) = delete;

    // 0..100; the bar never moves back.
    void setPercent(int percent);

    // The main window's bar (hidden while no work runs); null for none.
    static void setBar(ProgressBar *bar);
    // Tests: sees every percent the work reaches, in order. An empty function stops it.
    static void setObserver(std::function<void(int percent)> observer);

private:
    int m_percent = -1;
    qint64 m_drawn = 0;
};
