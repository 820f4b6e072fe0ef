#include "shell/frmSplash.h"
#include "ui/WindowHelpers.h"
#include "shell/ProductInfo.h"
#include "platform/Home.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// Empty until setSplashRunner fills it; while it tests false, runSplash shows the real dialog.
SplashRunner gRunner;

// setFamilies makes Qt try the families in order, so each list runs from the preferred face to its
// fallbacks.
QFont cjkFont(const QStringList &families, double points, bool bold)
{
    QFont f;
    f.setFamilies(families);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Large CJK fonts carry more line spacing than the design's labels have room for: this label
// places its one line by the ink, in the middle of its height, instead of being cut off.
class InkLabel : public QLabel
{
public:
    InkLabel(const QString &text, QWidget *parent, int left) : QLabel(text, parent), m_left(left) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm(font());
        const QRect ink = fm.tightBoundingRect(text());
        // ink.top() is negative for glyphs above the baseline. With height 53, ink height 33 and
        // top -30, the baseline is 10 + 30 = 40, so the ink spans 10 to 43 and sits centred. The
        // label's alignment and indent are not used, only m_left.
        const int baseline = (height() - ink.height()) / 2 - ink.top();
        p.drawText(QPoint(m_left, baseline), text());
    }

private:
    int m_left;
};

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QRect &geometry, const QFont &font,
                  const QColor &colour, int inkLeft = -1)
{
    // An inkLeft of -1, the default, gives a plain QLabel laid out by its alignment; 0 or more
    // gives an InkLabel drawing at that x.
    QLabel *label = inkLeft >= 0 ? new InkLabel(text, parent, inkLeft) : new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setFont(font);
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

} // namespace

QStringList frmSplash::pictureFiles()
{
    return {QStringLiteral("startpic.jpg"), QStringLiteral("startpic.gif"), QStringLiteral("startpic.bmp"),
            QStringLiteral("startpic.wmf")};
}

// Every listed file that loads replaces the one before, so the last in pictureFiles order wins.
// With startpic.jpg and startpic.bmp both present, the bmp is shown and *chosen becomes its name.
// When none loads, the pixmap is null and *chosen is left as it was.
QPixmap frmSplash::loadPicture(const QString &folder, QString *chosen)
{
    QPixmap picture;
    for (const QString &name : pictureFiles()) {
        // Metafiles cannot be drawn here: such a file counts as one that does not load.
        if (name.endsWith(QLatin1String(".wmf")))
            continue;
        const QString path = QDir(folder).filePath(name);
        if (!QFileInfo(path).isFile())
            continue;
        QPixmap candidate;
        if (!candidate.load(path) || candidate.isNull())
            continue;
        picture = candidate;
        if (chosen)
            *chosen = name;
    }
    return picture;
}

frmSplash::frmSplash(QWidget *parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    // Integer division: 9735 / 15 = 649 by 7470 / 15 = 498 pixels.
    setFixedSize(9735 / 15, 7470 / 15);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(pal);
    setAutoFillBackground(true);

    const QStringList kai = {QStringLiteral("楷体_GB2312"), QStringLiteral("KaiTi"), QStringLiteral("AR PL UKai CN"),
                             QStringLiteral("Noto Serif CJK SC")};
    const QStringList song = {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")};
    const QStringList yuan = {QStringLiteral("幼圆"), QStringLiteral("YouYuan"), QStringLiteral("Noto Sans CJK SC")};

    makeLabel(this, "Label1", productTitle(), twips(30, 30, 9675, 795), cjkFont(kai, 36, true), Qt::red, 12);
    makeLabel(this, "Label3", QStringLiteral("Quorvix 3.0"), twips(4890, 360, 2535, 345), cjkFont(kai, 18, true),
              Qt::red, 0);

    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setGeometry(twips(30, 795, 9675, 5475));
    m_image->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_image->setLineWidth(1);
    // The picture is stretched to the framed box whatever its own size.
    m_image->setScaledContents(true);
    const QPixmap picture = loadPicture(programHome(), &m_pictureFile);
    if (!picture.isNull())
        m_image->setPixmap(picture);

    QLabel *version = makeLabel(this, "Label2",
                                QStringLiteral("版本 3.0    版权所有 (C) %1 展会管理系统开发组，保留所有权利。")
                                    .arg(QStringLiteral("1998-2026")),
                                twips(30, 6300, 9675, 1125), cjkFont(song, 10.5, true), Qt::red);
    version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    version->setIndent(8);
    version->setContentsMargins(0, 8, 0, 0);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameStyle(QFrame::HLine | QFrame::Plain);
    line->setGeometry(QRect(QPoint(120 / 15, 6810 / 15), QPoint(9555 / 15, 6825 / 15)));

    QLabel *notice = makeLabel(this, "Label4",
                               QStringLiteral("警告：本程序受著作权法保护。未经授权擅自复制或传播本程序的全部或部分，"
                                              "将依法追究法律责任。"),
                               twips(120, 6900, 9465, 405), cjkFont(yuan, 9, false), Qt::black);
    notice->setWordWrap(true);

    // The labels keep their own mouse presses; the window's surface and the picture close it.
    for (QLabel *label : findChildren<QLabel *>())
        label->installEventFilter(this);

    // Without a primary screen the dialog stays where the window system puts it.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmSplash::mousePressEvent(QMouseEvent *event)
{
    // A press that reaches the dialog, on its surface or on the line, closes it at once.
    event->accept();
    accept();
}

bool frmSplash::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return true; // the picture closes on its click (release), the labels not at all
    if (event->type() == QEvent::MouseButtonRelease && watched == m_image) {
        auto *me = static_cast<QMouseEvent *>(event);
        // A release dragged off the picture does not close the splash, though the event is still
        // consumed.
        if (m_image->rect().contains(me->position().toPoint()))
            accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmSplash::keyPressEvent(QKeyEvent *event)
{
    // No keyboard handling: Esc does not close the splash.
    event->accept();
}

// The runner replaces the dialog for every later runSplash; storing one that tests false brings
// the dialog back.
void setSplashRunner(SplashRunner runner)
{
    gRunner = std::move(runner);
}

void runSplash(QWidget *parent)
{
    if (gRunner) {
        gRunner(parent);
        return;
    }
    frmSplash splash(parent);
    splash.exec();
}
