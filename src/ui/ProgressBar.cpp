/*
 * Draws a percentage bar into an off-screen image that the picture frame paints, and drives the
 * status-bar bar through blocking work. Each setValue redraws from scratch: a white fill, the
 * centred text, then the filled part inverted against the fore colour. WorkProgress objects share
 * one bar, an observer and a nesting depth. The outermost object shows the bar when built and
 * hides it when destroyed, and setPercent moves the bar forward with throttled repaints drawn at
 * once.
 */
#include "ui/ProgressBar.h"

#include "core/WaitCursor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QPointer>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

ProgressPicture::ProgressPicture(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PicStatus"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

void ProgressPicture::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.drawImage(contentsRect().topLeft(), m_image);
}

// A new bar starts with a fore colour other than kDefaultForeColor, so saveProperties includes
// ForeColor for as long as the colour stays so.
ProgressBar::ProgressBar(QWidget *parent)
    : QWidget(parent), m_foreColor(0, 0, 255)
{
    resize(442, 33);
    m_picture = new ProgressPicture(this);
    m_picture->setGeometry(0, 0, width(), height());
}

void ProgressBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_picture->setGeometry(0, 0, event->size().width(), event->size().height());
}

void ProgressBar::setValue(qint16 newValue)
{
    m_value = newValue;
    redraw();
}

namespace {
const QColor kDefaultForeColor(0, 0, 128);
}

QVariantMap ProgressBar::saveProperties() const
{
    QVariantMap bag;
    if (m_value != 0)
        bag.insert(QStringLiteral("Value"), m_value);
    if (m_foreColor != kDefaultForeColor)
        bag.insert(QStringLiteral("ForeColor"), m_foreColor);
    return bag;
}

void ProgressBar::loadProperties(const QVariantMap &bag)
{
    m_value = qint16(bag.value(QStringLiteral("Value"), 0).toInt());
    const QColor fore = bag.value(QStringLiteral("ForeColor")).value<QColor>();
    m_foreColor = fore.isValid() ? fore : kDefaultForeColor;
}

void ProgressBar::setForeColor(const QColor &newForeColor)
{
    m_foreColor = newForeColor;
}

int ProgressBar::appearance() const
{
    return m_picture->frameShadow() == QFrame::Plain ? 0 : 1;
}

QImage ProgressBar::picture() const
{
    return m_picture->image();
}

void ProgressBar::redraw()
{
    // A hidden control gets its resize event only when shown: follow its size here too.
    if (m_picture->size() != size())
        m_picture->setGeometry(0, 0, width(), height());
    const QSize size = m_picture->drawingSize().expandedTo(QSize(1, 1));
    QImage &img = m_picture->image();
    // A fresh white surface every time, so nothing of an earlier drawing stays.
    img = QImage(size, QImage::Format_RGB32);
    img.fill(Qt::white);

    const float fraction = float(m_value) / 100.0f;
    // Value 45 gives fraction 0.45 and the text "45%"; value 150 gives "150%" and a bar of full
    // width; value -5 gives "-5%" and no bar.
    const int percent = int(std::floor(fraction * 100.0f + 0.5f));
    m_text = QString::number(percent) + QLatin1Char('%');

    {
        QPainter p(&img);
        p.setFont(m_picture->font());
        const QFontMetrics fm(p.font());
        const int w = fm.horizontalAdvance(m_text);
        const int h = fm.height();
        // With a 440-pixel surface and 30-pixel text, x = 220 - 15 = 205.
        const int x = int(std::lround(size.width() / 2.0 - w / 2.0));
        const int y = int(std::lround(size.height() / 2.0 - h / 2.0));
        p.fillRect(QRect(x, y, w, h), Qt::white);
        p.setPen(m_foreColor);
        p.drawText(QRect(x, y, w, h), Qt::AlignLeft | Qt::AlignTop, m_text);
    }

    // The bar in "not xor" mode: each pixel becomes NOT(fore XOR pixel), so white turns into
    // the fore colour and text in the fore colour turns white.
    if (fraction > 0) {
        // A surface 440 wide at 0.45 fills int(198.0) = 198 columns; the min keeps values over 100
        // inside the image.
        const int barWidth = std::min(size.width(), int(double(size.width()) * fraction));
        const QRgb fore = m_foreColor.rgb() & 0x00FFFFFF;
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < barWidth; ++x)
                line[x] = 0xFF000000u | (~(fore ^ (line[x] & 0x00FFFFFF)) & 0x00FFFFFF);
        }
    }
    m_picture->update();
}

// ---------------------------------------------------------------- progress of blocking work

namespace {
QPointer<ProgressBar> gWorkBar;
std::function<void(int)> gWorkObserver;
int gWorkDepth = 0; // work inside work moves the outer bar only

qint64 nowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

void drawWorkBar()
{
    // repaint paints at once instead of waiting on the blocked event loop; a hidden bar is left
    // alone.
    if (!gWorkBar || !gWorkBar->isVisible())
        return;
    gWorkBar->repaint();
    WaitCursor::showNow();
}
} // namespace

WorkProgress::WorkProgress()
{
    // Only the outermost WorkProgress touches the bar; nested ones just count the depth.
    if (gWorkDepth++ > 0)
        return;
    if (gWorkBar) {
        gWorkBar->setValue(0);
        gWorkBar->show();
        // Laid out now: the status bar would place it only when the loop runs again.
        if (QWidget *bar = gWorkBar->parentWidget())
            QCoreApplication::sendPostedEvents(bar, QEvent::LayoutRequest);
    }
    setPercent(0);
}

WorkProgress::~WorkProgress()
{
    if (--gWorkDepth > 0)
        return;
    if (gWorkBar) {
        gWorkBar->hide();
        gWorkBar->setValue(0);
    }
}

void WorkProgress::setPercent(int percent)
{
    // While nested work lives the depth is above 1, so every call returns here, the outer object's
    // included.
    if (gWorkDepth > 1)
        return;
    percent = qBound(0, percent, 100);
    // m_percent starts at -1, so the constructor's setPercent(0) passes and is drawn; later values
    // that are equal or lower are dropped.
    if (percent <= m_percent)
        return;
    m_percent = percent;
    if (gWorkObserver)
        gWorkObserver(percent);
    // A drawing takes a little time: often enough to look smooth, never per row.
    const qint64 now = nowMs();
    // A skipped move is still recorded and given to the observer. 100 is always drawn, and the bar
    // keeps the last drawn value until the next drawing at least 40 ms later.
    if (!gWorkBar || (percent < 100 && m_drawn > 0 && now - m_drawn < 40))
        return;
    m_drawn = now;
    gWorkBar->setValue(qint16(percent));
    drawWorkBar();
}

void WorkProgress::setBar(ProgressBar *bar)
{
    gWorkBar = bar;
    if (bar)
        bar->hide();
}

void WorkProgress::setObserver(std::function<void(int)> observer)
{
    gWorkObserver = std::move(observer);
}
