/*
 * Builds the fixed-size about dialog from absolutely placed labels in KaiTi-style fonts and set
 * colours, centred on the primary screen. The OK button accepts. The system-information button
 * looks up a tool program, first in the environment and then in the settings, and launches it, or
 * shows a message when it cannot. Esc presses OK, and the arrow keys and F1 are offered to the
 * shared form key handler before the dialog's own handling.
 */
#include "shell/frmAbout.h"
#include "shell/ProductInfo.h"
#include "core/BaseMdl.h"
#include "ui/WindowHelpers.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"

#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Lists the font families in preference order, so the first installed one is used, at a fractional
// point size.
QFont kaiFont(double points, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("楷体_GB2312"), QStringLiteral("KaiTi"), QStringLiteral("AR PL UKai CN"),
                   QStringLiteral("Noto Serif CJK SC")});
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Changes only the text colour, in a copy of this widget's palette; the other palette roles are
// kept.
void colour(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于 ") + productTitle());
    setWindowIcon(programIcon());
    // Integer division gives a fixed size of 382 by 237 pixels.
    setFixedSize(5730 / 15, 3555 / 15);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    // The program icon holds a 32-pixel pixmap, so this size needs no scaling.
    icon->setPixmap(programIcon().pixmap(32, 32));
    icon->setGeometry(twips(240, 240, 540, 540));
    icon->setAlignment(Qt::AlignCenter);

    auto *title = new QLabel(productTitle(), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setFont(kaiFont(15.75, true));
    colour(title, Qt::blue);
    title->setGeometry(twips(1050, 180, 4400, 480));

    auto *version = new QLabel(QStringLiteral("版本  V3.0"), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    version->setFont(kaiFont(12, false));
    colour(version, Qt::blue);
    version->setGeometry(twips(1050, 700, 4400, 360));

    auto *frame = new QGroupBox(QStringLiteral("本软件的使用权属于"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twips(1050, 1080, 4440, 660));
    // The organisation name is read once, here; a later change to gCompanyName does not update an
    // open dialog.
    auto *company = new QLabel(gCompanyName, frame);
    company->setObjectName(QStringLiteral("lblCompany"));
    colour(company, QColor(0, 0, 128));
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(8, 0, 8, 2);
    frameLayout->addWidget(company);

    // An etched separator: a grey line over a white one.
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(twips(120, 1900, 5490, 30));

    auto *disclaimer = new QLabel(
        QStringLiteral("警告：本程序受著作权法保护。未经授权擅自复制或传播本程序的全部或部分，将依法追究法律责任。"), this);
    disclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    disclaimer->setWordWrap(true);
    disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    disclaimer->setGeometry(twips(240, 2050, 3600, 1300));

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    ok->setGeometry(twips(4125, 2200, 1380, 375));
    // OK accepts the dialog; there is no separate cancel button.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *sysInfo = new QPushButton(QStringLiteral("系统信息(&S)..."), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    sysInfo->setGeometry(twips(4125, 2700, 1380, 375));
    connect(sysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);

    // OK takes the first focus, which matches its role as the default button.
    ok->setFocus();
    // Centres the dialog on the primary screen's available area; without a screen, the position is
    // left to the window system.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The environment variable is checked first, and the setting is read only when the variable is
// unset; both values are trimmed before use.
QString frmAbout::sysInfoProgram()
{
    const QByteArray env = qgetenv("FAIRDEX_SYSINFO");
    if (!env.isNull())
        return QString::fromLocal8Bit(env).trimmed();
    return QSettings(QStringLiteral("Fairdex"), QStringLiteral("Fairdex"))
        .value(QStringLiteral("tools/sysinfo"))
        .toString()
        .trimmed();
}

// An empty program name skips the launch, and a failed start ends the same way, so both cases show
// the same message.
void frmAbout::StartSysInfo()
{
    const QString program = sysInfoProgram();
    if (program.isEmpty() || !launcher().startProgram(program, {}))
        msgBox(QStringLiteral("此时系统信息不可用"));
}

void frmAbout::keyPressEvent(QKeyEvent *event)
{
    // Enter presses the default button and Esc presses 确定 as well; the rest goes to the
    // shared key handling.
    switch (event->key()) {
    case Qt::Key_Escape:
        // Clicking OK accepts, so Esc closes the about box as accepted rather than rejected; Esc
        // with a modifier falls through to QDialog's own handling.
        if (event->modifiers() == Qt::NoModifier) {
            if (auto *ok = findChild<QPushButton *>(QStringLiteral("cmdOK")))
                ok->click();
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_F1:
        // If the shared form handler declines the key, QDialog handles it as usual.
        if (HandleFormKey(this, event))
            return;
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}
