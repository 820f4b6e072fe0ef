/*
 * Builds the small progress window, a label above a blue bar at fixed spots, and updates both
 * through setProgress, which repaints them at once instead of waiting for queued paint events.
 */
#include "ui/frmProcess.h"
#include "ui/ProgressBar.h"

#include <QLabel>

// The customize and title hints give a title bar without the system buttons.
frmProcess::frmProcess(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmProcess"));
    setWindowTitle(QStringLiteral("系统正在处理中，请稍候..."));
    setFixedSize(270, 109);

    m_label = new QLabel(QStringLiteral("正在处理"), this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->move(10, 16);
    m_label->adjustSize();

    m_bar = new ProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setGeometry(4, 50, 261, 21);
    m_bar->setForeColor(QColor(0, 0, 255));

    move(300, 267);
}

void frmProcess::setProgress(int percent, const QString &text)
{
    m_label->setText(text);
    m_label->adjustSize();
    m_bar->setValue(qint16(percent));
    m_label->repaint();
    m_bar->repaint();
}
