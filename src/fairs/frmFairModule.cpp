/*
 * Copies the resources of chosen activity types from one fair to another. The two fair drop-downs
 * are filled from FairInfo and the left list from ActiveClass; the right list holds the types to
 * copy. Items move between the lists through moveSelected and moveAll, called by the arrow
 * buttons, double-clicks and a drag that eventFilter runs on both list viewports. copyResources
 * checks the choices, builds a ResourceCopy::Request from the right list and runs the copy under a
 * throttled progress window. It then reports any failures and closes the window.
 */
#include "fairs/frmFairModule.h"
#include "ui/ReadParts.h"
#include "core/Connection.h"
#include "core/ErrorBox.h"
#include "core/Sql.h"
#include "fairs/ResourceCopy.h"
#include "platform/Dialogs.h"
#include "ui/Lists.h"
#include "ui/RecordWindow.h"
#include "ui/frmProcess.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString kFairQuery = QStringLiteral("SELECT FairID, FairName FROM FairInfo ORDER BY FairID");

// A function-local static QPointer: it turns null once the window, deleted on close, is gone, so
// showInstance builds a fresh one next time.
QPointer<frmFairModule> &theInstance()
{
    static QPointer<frmFairModule> w;
    return w;
}

// A sheet of paper with a few lines of text on it.
void drawSheet(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(0, 0, 160), 1));
    for (qreal y = r.top() + 3; y < r.bottom() - 1; y += 3)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// A hand seen from the side: palm and four fingers, thumb apart.
void drawHand(QPainter &p, const QPointF &at, bool open)
{
    p.setPen(QPen(QColor(120, 70, 30), 1));
    p.setBrush(QColor(250, 205, 160));
    // A 12×10 palm at the given point, with four 2.6-wide fingers at x offsets 1, 4, 7 and 10.
    // Open fingers are 9 long and reach 7 px above the palm; closed ones are 5 long and reach 3 px
    // above it.
    p.drawRoundedRect(QRectF(at.x(), at.y(), 12, 10), 3, 3);
    for (int f = 0; f < 4; ++f) {
        const qreal x = at.x() + 1 + f * 3;
        const qreal len = open ? 9 : 5;
        p.drawRoundedRect(QRectF(x, at.y() - len + 2, 2.6, len), 1.2, 1.2);
    }
    QPainterPath thumb;
    // The thumb sits just past the palm when open (offset 12, 7 wide) and tucked against it when
    // closed (offset 10, 5 wide).
    thumb.addRoundedRect(QRectF(at.x() + (open ? 12 : 10), at.y() + 2, open ? 7 : 5, 3), 1.5, 1.5);
    p.drawPath(thumb);
}

} // namespace

QPixmap frmFairModule::carryPicture()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet is drawn first so the closed hand at (8,20), whose fingers reach up to y 17,
    // covers the sheet's bottom edge at y 22 as if gripping it.
    drawSheet(p, QRectF(6, 2, 16, 20));
    drawHand(p, QPointF(8, 20), false);
    return pm;
}

QPixmap frmFairModule::dropPicture()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    drawHand(p, QPointF(4, 10), true);
    // The sheet is drawn in a frame moved to (18,14) and turned 20 degrees, so it falls away to
    // the right of the open hand.
    p.translate(18, 14);
    p.rotate(20);
    drawSheet(p, QRectF(0, 0, 12, 15));
    return pm;
}

QString frmFairModule::dragMimeType()
{
    // Only drags whose data carries this type are accepted or dropped by eventFilter.
    return QStringLiteral("application/x-fairdex-activity-types");
}

frmFairModule::frmFairModule(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmFairModule"));
    setWindowTitle(QStringLiteral("活动资源模板"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_source = new QComboBox(this);
    m_source->setObjectName(QStringLiteral("cboFairID1"));
    m_target = new QComboBox(this);
    m_target->setObjectName(QStringLiteral("cboFairID2"));
    for (QComboBox *c : {m_source, m_target}) {
        c->setMinimumWidth(220);
        c->setToolTip(QStringLiteral("代码;名称"));
        // Both drop-downs are filled from the same query, ordered by FairID.
        FillCombo(c, kFairQuery);
    }

    m_left = new QListWidget(this);
    m_left->setObjectName(QStringLiteral("lstLeft"));
    m_right = new QListWidget(this);
    m_right->setObjectName(QStringLiteral("lstRight"));
    for (QListWidget *l : {m_left, m_right}) {
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        // The lists' own drag and drop would reorder items; the moves between them are ours.
        l->setDragEnabled(false);
        l->setDragDropMode(QAbstractItemView::NoDragDrop);
        // Mouse and drag events arrive at the viewport, not the list, so the viewport accepts
        // drops and is filtered. Without this, DragEnter, DragMove and Drop would never reach
        // eventFilter.
        l->viewport()->setAcceptDrops(true);
        l->viewport()->installEventFilter(this);
    }
    readTypes();

    auto button = [this](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        return b;
    };
    QPushButton *toRight = button(QStringLiteral("Command1"), QStringLiteral(">"));
    QPushButton *toLeft = button(QStringLiteral("Command2"), QStringLiteral("<"));
    QPushButton *allRight = button(QStringLiteral("Command3"), QStringLiteral(">>"));
    QPushButton *allLeft = button(QStringLiteral("Command4"), QStringLiteral("<<"));
    QPushButton *copyButton = button(QStringLiteral("Command5"), QStringLiteral("复制"));
    QPushButton *closeButton = button(QStringLiteral("Command6"), QStringLiteral("关闭"));
    m_auto = new QRadioButton(QStringLiteral("遇到资源代码重复时，自动编号"), this);
    m_auto->setObjectName(QStringLiteral("optAuto"));
    m_undo = new QRadioButton(QStringLiteral("遇到资源代码重复时，不复制"), this);
    m_undo->setObjectName(QStringLiteral("optUndo"));
    // Whichever option is checked is passed to the copy as request.autoNumber.
    m_auto->setChecked(true);

    connect(toRight, &QPushButton::clicked, this, [this] { moveSelected(m_left, m_right); });
    connect(toLeft, &QPushButton::clicked, this, [this] { moveSelected(m_right, m_left); });
    connect(allRight, &QPushButton::clicked, this, [this] { moveAll(m_left, m_right); });
    connect(allLeft, &QPushButton::clicked, this, [this] { moveAll(m_right, m_left); });
    connect(m_left, &QListWidget::itemDoubleClicked, this, [this] { moveSelected(m_left, m_right); });
    connect(m_right, &QListWidget::itemDoubleClicked, this, [this] { moveSelected(m_right, m_left); });
    connect(copyButton, &QPushButton::clicked, this, &frmFairModule::copyResources);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    auto *fairs = new QGridLayout;
    fairs->addWidget(new QLabel(QStringLiteral("源展会"), this), 0, 0);
    fairs->addWidget(m_source, 0, 1);
    fairs->addWidget(new QLabel(QStringLiteral("目标展会"), this), 0, 2);
    fairs->addWidget(m_target, 0, 3);

    auto *arrows = new QVBoxLayout;
    arrows->addStretch();
    for (QPushButton *b : {toRight, toLeft, allRight, allLeft})
        arrows->addWidget(b);
    arrows->addStretch();
    auto *leftBox = new QVBoxLayout;
    leftBox->addWidget(new QLabel(QStringLiteral("资源列表"), this));
    leftBox->addWidget(m_left);
    auto *rightBox = new QVBoxLayout;
    rightBox->addWidget(new QLabel(QStringLiteral("要复制的资源列表"), this));
    rightBox->addWidget(m_right);
    auto *lists = new QHBoxLayout;
    lists->addLayout(leftBox, 1);
    lists->addLayout(arrows);
    lists->addLayout(rightBox, 1);

    auto *options = new QVBoxLayout;
    options->addWidget(m_auto);
    options->addWidget(m_undo);
    auto *commands = new QHBoxLayout;
    commands->addLayout(options);
    commands->addStretch();
    commands->addWidget(copyButton);
    commands->addWidget(closeButton);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(fairs);
    outer->addLayout(lists, 1);
    outer->addLayout(commands);
    resize(560, 380);
    // Centred after the resize, so rect() is already 560×380.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void frmFairModule::readTypes()
{
    const RecordSet types = RecordSet::query(
        dataConnection(), QStringLiteral("SELECT ActiveClassID, ActiveClassName FROM ActiveClass ORDER BY ActiveClassID"));
    // Both lists start again from what was read: a type is never offered twice, nor one that
    // a failed read left behind.
    m_left->clear();
    m_right->clear();
    // Not read: the lists stay empty, the copy is refused, and activation reads them again.
    if (!readstate::noteFill(m_left, types.ok() ? QSqlError() : types.error(), {}, [this] { readTypes(); }))
        return;
    for (int r = 0; r < types.count(); ++r)
        m_left->addItem(types.value(r, 0).toString() + QLatin1Char(' ') + types.value(r, 1).toString());
}

void frmFairModule::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only on gaining activation, not on losing it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        readstate::readAgainUnread(this);
}

frmFairModule *frmFairModule::instance()
{
    return theInstance();
}

frmFairModule *frmFairModule::showInstance(QWidget *parent)
{
    // A reference to the static, so a new window is stored where instance() finds it.
    QPointer<frmFairModule> &w = theInstance();
    if (!w)
        w = new frmFairModule(parent);
    w->show();
    // An existing window comes to the front with its lists as the user left them.
    w->raise();
    w->activateWindow();
    return w;
}

void frmFairModule::moveSelected(QListWidget *from, QListWidget *to)
{
    QListWidgetItem *item = from->currentItem();
    // Nothing moves unless the current item is also selected.
    if (!item || !item->isSelected())
        return;
    // takeItem hands over the item and addItem appends it to the target, so a moved type always
    // goes to the end of the other list.
    to->addItem(from->takeItem(from->row(item)));
    // Both lists start again from their first row after each move.
    for (QListWidget *l : {m_left, m_right}) {
        l->clearSelection();
        if (l->count() > 0)
            l->setCurrentRow(0);
    }
}

void frmFairModule::moveAll(QListWidget *from, QListWidget *to)
{
    if (from->count() == 0)
        return;
    // Taking from the front keeps the source order, after whatever the target already holds.
    while (from->count() > 0)
        to->addItem(from->takeItem(0));
    to->setCurrentRow(0);
}

QListWidget *frmFairModule::listOfViewport(QObject *o) const
{
    if (o == m_left->viewport())
        return m_left;
    if (o == m_right->viewport())
        return m_right;
    return nullptr;
}

void frmFairModule::startDrag(QListWidget *list)
{
    auto *drag = new QDrag(list);
    auto *mime = new QMimeData;
    // The data is the source list's object name, "lstLeft" or "lstRight", which the Drop case
    // compares with the other list.
    mime->setData(dragMimeType(), list->objectName().toUtf8());
    drag->setMimeData(mime);
    drag->setPixmap(carryPicture());
    // Over the other list the drop is taken: the hand lets the sheet go.
    drag->setDragCursor(dropPicture(), Qt::MoveAction);
    drag->setDragCursor(carryPicture(), Qt::IgnoreAction);
    // exec waits until the drag ends. The move itself is made by the Drop case through
    // moveSelected, not here.
    drag->exec(Qt::MoveAction);
}

bool frmFairModule::eventFilter(QObject *watched, QEvent *event)
{
    QListWidget *list = listOfViewport(watched);
    if (!list)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            // A drag starts only from this list, with the left button still held, once the pointer
            // has moved startDragDistance from here.
            m_pressAt = e->position().toPoint();
            m_pressedList = list;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!(e->buttons() & Qt::LeftButton)) {
            // The button was released, so the press is forgotten and no drag can start from it.
            m_pressedList = nullptr;
        } else if (m_pressedList == list && list->currentItem()
                   && (e->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressedList = nullptr;
            startDrag(list);
            // The move that began the drag goes no further to the list.
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDropEvent *>(event);
        const QByteArray from = e->mimeData()->data(dragMimeType());
        // Only a drag from the other list can be dropped here.
        if (!from.isEmpty() && QString::fromUtf8(from) != list->objectName())
            e->acceptProposedAction();
        else
            e->ignore();
        // Returning true keeps the list's own drop handling out of every case.
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        const QString from = QString::fromUtf8(e->mimeData()->data(dragMimeType()));
        QListWidget *other = list == m_left ? m_right : m_left;
        // A drag from lstLeft dropped on the right viewport gives from "lstLeft"; other is m_left,
        // so its current item, the one dragged, moves right. A drop back onto its own list is
        // ignored.
        if (from == other->objectName()) {
            moveSelected(other, list);
            e->acceptProposedAction();
        } else {
            e->ignore();
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void frmFairModule::copyResources()
{
    // The fairs and the types are taken from what was read, never from a list a read left empty.
    if (!requireShownRead(this))
        return;
    const QString source = comboCode(m_source);
    const QString target = comboCode(m_target);
    if (source == target) {
        msgBox(QStringLiteral("源展会和目标展会不能重复！"), QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }
    if (source.isEmpty() || target.isEmpty()) {
        msgBox(QStringLiteral("请选择源展会和目标展会！"), QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }
    if (m_right->count() == 0) {
        msgBox(QStringLiteral("请选择要复制的资源！"), QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }
    ResourceCopy::Request request;
    request.sourceFair = source;
    request.targetFair = target;
    request.autoNumber = m_auto->isChecked();
    for (int i = 0; i < m_right->count(); ++i) {
        const QString text = m_right->item(i)->text();
        // Each type is its two-character code plus the whole item text.
        request.types << ResourceCopy::Type{text.left(2), text};
    }

    // The progress window stays over everything while the dialog takes no input.
    setEnabled(false);
    // The progress window belongs to the parent's window, not to this disabled dialog. It is
    // deleted when closed.
    auto *progress = new frmProcess(parentWidget() ? parentWidget()->window() : nullptr);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->show();
    ProgressThrottle throttle;
    const ResourceCopy::Result result =
        ResourceCopy::copy(dataConnection(), request, [progress, &throttle](int percent, const QString &text) {
            if (throttle.due())
                progress->setProgress(percent, text);
        });
    progress->close();
    setEnabled(true);
    // All failure reasons are shown one per line after the message's opening text.
    if (!result.failures.isEmpty())
        msgBox(QStringLiteral("操作没有取得成功，可能的原因是：") + result.failures.join(QLatin1Char('\n')),
               QStringLiteral("提示"), MsgIcon::Warning);
    // This message can follow the failures message. It gives the count of resources copied before
    // the copy stopped.
    if (result.targetGone)
        msgBox(RecordWindow::kStaleRecordText + QStringLiteral("\n资源复制已停止，本次已复制 ")
                   + QString::number(result.copied) + QStringLiteral(" 条资源。"),
               QStringLiteral("提示"), MsgIcon::Warning);
    // The window closes after every copy attempt. Being deleted on close, it leaves theInstance
    // null.
    close();
}
