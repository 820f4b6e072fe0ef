/*
 * Parses the single accepted date text and implements NullableDateEdit, a line edit whose text is
 * its value, with an optional leading check box and a drop button that opens a popup calendar.
 * parseDateText is the one reader: take and showCalendar both go through it, and every date the
 * box writes is in a form it accepts back. The tick lives only in m_check; setTicked changes it
 * and showState recolours the text to match, either directly or through the toggled signal.
 * placeChildren lays out the check box and the button inside the frame and reserves text margins
 * for them, and runs again on every resize and every change of checkability.
 */
#include "ui/DateBox.h"
#include "core/Sql.h"
#include "platform/Dialogs.h"
#include "ui/FieldBinding.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <functional>

namespace {
// Told after the caption of a box whose text is no date.
const QString kNotADate = QStringLiteral(" 数据类型不正确，应该为日期型如 2000-06-07");
// Zero-padded, and accepted back by parseDateText; e.g. 8 June 2027 is shown as 2027-06-08.
const QString kShownFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

DateText parseDateText(const QString &text)
{
    DateText t;
    if (text.isEmpty()) {
        t.kind = DateText::Empty;
        return t;
    }
    // ASCII digits only: \d would take the digits of other scripts too.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    // Static, so the pattern is compiled once and shared by every call.
    const QRegularExpressionMatch m = pattern.match(text);
    // Refused is t's default kind, so a text that does not match returns t unchanged.
    if (!m.hasMatch())
        return t;
    // QDate refuses impossible days rather than rolling them over, so 2027-02-30 or a month of 13
    // gives an invalid date and is refused below.
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return t;
    t.kind = DateText::Date;
    t.date = d;
    return t;
}

NullableDateEdit::NullableDateEdit(QWidget *parent) : QLineEdit(parent)
{
    m_drop = new QToolButton(this);
    m_drop->setObjectName(QStringLiteral("dropDate"));
    m_drop->setArrowType(Qt::DownArrow);
    m_drop->setAutoRaise(true);
    m_drop->setFocusPolicy(Qt::NoFocus); // the focus stays in the text
    m_drop->setCursor(Qt::ArrowCursor);
    m_drop->setToolTip(QString());
    connect(m_drop, &QToolButton::clicked, this, &NullableDateEdit::showCalendar);
    // A checkable box holds a date while it shows one typed: typing ticks it, emptying it
    // unticks it.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Without a check box typing changes nothing else: the text alone is the value.
        if (m_check)
            setTicked(!text.isEmpty());
    });
    // A new box starts on today's date; if it is made checkable later, that non-empty text makes
    // it start ticked.
    setText(QDate::currentDate().toString(kShownFormat));
    // Sizes the children for the initial geometry; resizeEvent repeats this for every later size.
    placeChildren();
}

void NullableDateEdit::setValue(const QDate &d)
{
    if (!d.isValid()) {
        setNull();
        return;
    }
    setText(d.toString(kShownFormat));
    setTicked(true);
}

void NullableDateEdit::setNull(const QDate &shown)
{
    // A plain box has no tick to hold a date back, so emptying its text is its only null.
    if (!m_check) {
        clear();
        return;
    }
    if (shown.isValid())
        setText(shown.toString(kShownFormat));
    setTicked(false);
}

bool NullableDateEdit::take(QDate *out)
{
    QDate date;
    bool ok = true;
    // A plain box is always read, a checkable one only while ticked, so an unticked box returns
    // true with an invalid date whatever its text says.
    if (!m_check || m_check->isChecked()) {
        const DateText t = parseDateText(text());
        if (t.kind == DateText::Date)
            date = t.date;
        else
            ok = t.kind == DateText::Empty && m_allowsEmpty;
    }
    if (!ok) {
        msgBox(caption() + kNotADate, QStringLiteral("提示"), MsgIcon::Warning);
        setFocus(Qt::OtherFocusReason);
        selectAll();
    }
    // On failure out still receives an invalid date, so a caller that ignores the result never
    // keeps an earlier date.
    if (out)
        *out = ok ? date : QDate();
    return ok;
}

void NullableDateEdit::setCheckable(bool checkable)
{
    if (checkable == isCheckable())
        return;
    if (!checkable) {
        // The tick is read before the check box goes: an unticked date goes with it, so the text
        // is emptied, while a ticked one stays as the plain box's value.
        const bool ticked = m_check->isChecked();
        delete m_check;
        m_check = nullptr;
        if (!ticked)
            clear();
    } else {
        m_check = new QCheckBox(this);
        // E.g. an edit named Start gets a check box named chkStart.
        m_check->setObjectName(objectName().isEmpty() ? QStringLiteral("chkDate") : QStringLiteral("chk") + objectName());
        m_check->setFocusPolicy(Qt::NoFocus); // the focus stays in the text
        m_check->setCursor(Qt::ArrowCursor);
        // A box turned checkable is ticked exactly when its text is not empty.
        m_check->setChecked(!text().isEmpty());
        connect(m_check, &QCheckBox::toggled, this, [this] { showState(); });
        // A child added to a widget that is already visible stays hidden until shown.
        m_check->show();
    }
    placeChildren();
    showState();
    // sizeHint depends on leftRoom, which the check box has just changed.
    updateGeometry();
}

void NullableDateEdit::setTicked(bool on)
{
    if (m_check && m_check->isChecked() != on)
        m_check->setChecked(on); // showState follows through toggled
    else
        showState();
}

void NullableDateEdit::showState()
{
    // An unticked box shows its date greyed, as a date that is not taken.
    QPalette p = palette();
    // Colours come from the parent's palette, not the box's own, so repeated calls never compound
    // a grey; with no parent the default palette is used.
    const QPalette normal = parentWidget() ? parentWidget()->palette() : QPalette();
    const bool greyed = m_check && !m_check->isChecked();
    // Only Active and Inactive Text are set, so a disabled box keeps its normal disabled look.
    p.setColor(QPalette::Active, QPalette::Text, greyed ? normal.color(QPalette::Disabled, QPalette::Text) : normal.color(QPalette::Active, QPalette::Text));
    p.setColor(QPalette::Inactive, QPalette::Text, greyed ? normal.color(QPalette::Disabled, QPalette::Text) : normal.color(QPalette::Inactive, QPalette::Text));
    setPalette(p);
}

QString NullableDateEdit::caption() const
{
    QString c = m_caption;
    if (c.isEmpty())
        c = tipCaption(this);
    if (c.isEmpty()) {
        // A label counts if its buddy is this box or any widget containing it; the first one found
        // wins.
        for (const QLabel *l : window()->findChildren<QLabel *>()) {
            if (l->buddy() && (l->buddy() == this || l->buddy()->isAncestorOf(this))) {
                c = l->text();
                break;
            }
        }
    }
    // E.g. a label "开始日期(&S)：" becomes "开始日期(S)" once the ampersand and the full-width colon are
    // stripped.
    c.remove(QLatin1Char('&'));
    c = c.trimmed();
    while (c.endsWith(QLatin1Char(':')) || c.endsWith(QChar(0xFF1A)))
        c.chop(1);
    return c.isEmpty() ? QStringLiteral("日期") : c;
}

void NullableDateEdit::showCalendar()
{
    // A box that cannot be edited opens no calendar, from the button or from the keys.
    if (isReadOnly() || !isEnabled())
        return;
    if (!m_calendar) {
        // Made on first use as a child of the box and reused on every later drop.
        m_calendar = new QCalendarWidget(this);
        m_calendar->setObjectName(QStringLiteral("calendarDate"));
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        // A day picked is a date given, as if typed whole: the text, and a tick.
        auto pick = [this](const QDate &d) {
            setText(d.toString(kShownFormat));
            setTicked(true);
            m_calendar->hide();
            setFocus(Qt::PopupFocusReason);
        };
        connect(m_calendar, &QCalendarWidget::clicked, this, pick);
        connect(m_calendar, &QCalendarWidget::activated, this, pick);
    }
    // The calendar opens on the date the text says, else on today.
    const DateText t = parseDateText(text());
    m_calendar->setSelectedDate(t.kind == DateText::Date ? t.date : QDate::currentDate());
    m_calendar->adjustSize();
    // Opens under the box's bottom-left corner; past the screen's right edge it shifts left but
    // never beyond the left edge, and past the bottom it opens above the box. E.g. a 250-wide
    // calendar at x 1800 on a screen ending at 1919 moves to 1669.
    QPoint at = mapToGlobal(QPoint(0, height()));
    const QSize size = m_calendar->sizeHint();
    if (const QScreen *screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.x() + size.width() > room.right())
            at.setX(qMax(room.left(), room.right() - size.width()));
        if (at.y() + size.height() > room.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
    }
    m_calendar->move(at);
    m_calendar->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void NullableDateEdit::keyPressEvent(QKeyEvent *event)
{
    // The calendar drops from the keyboard as a combo box's list does.
    if ((event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier)
        || (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier)) {
        showCalendar();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NullableDateEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // popup() returns at once and the menu deletes itself when closed, so nothing here waits on
    // the choice.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool editable = !isReadOnly();
    auto item = [&](const char *name, const QString &text, const QKeySequence &keys, bool enabled, const std::function<void()> &run) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        a->setShortcutVisibleInContextMenu(true);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, run);
    };
    item("edit-undo", QStringLiteral("撤销(&U)"), QKeySequence::Undo, editable && isUndoAvailable(), [this] { undo(); });
    item("edit-redo", QStringLiteral("重做(&R)"), QKeySequence::Redo, editable && isRedoAvailable(), [this] { redo(); });
    menu->addSeparator();
    item("edit-cut", QStringLiteral("剪切(&T)"), QKeySequence::Cut, editable && hasSelectedText(), [this] { cut(); });
    item("edit-copy", QStringLiteral("复制(&C)"), QKeySequence::Copy, hasSelectedText(), [this] { copy(); });
    item("edit-paste", QStringLiteral("粘贴(&P)"), QKeySequence::Paste,
         editable && !QGuiApplication::clipboard()->text().isEmpty(), [this] { paste(); });
    // 删除 carries no shortcut, so it is added directly rather than through item.
    QAction *remove = menu->addAction(QStringLiteral("删除"));
    remove->setObjectName(QStringLiteral("edit-delete"));
    remove->setEnabled(editable && hasSelectedText());
    connect(remove, &QAction::triggered, this, [this] { del(); });
    menu->addSeparator();
    item("select-all", QStringLiteral("全选(&A)"), QKeySequence::SelectAll, !text().isEmpty(), [this] { selectAll(); });
    menu->popup(event->globalPos());
    event->accept();
}

int NullableDateEdit::leftRoom() const
{
    // The check box's hint width plus a 2-pixel gap before the text; nothing without a check box.
    return m_check ? m_check->sizeHint().width() + 2 : 0;
}

int NullableDateEdit::rightRoom() const
{
    // E.g. a style scroll-bar extent of 16 gives an 18-pixel button and an 18-pixel right text
    // margin.
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + 2;
}

void NullableDateEdit::placeChildren()
{
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int inner = height() - 2 * frame;
    const int buttonWidth = rightRoom();
    // The button sits flush with the right edge inside the frame and fills the inner height.
    m_drop->setGeometry(width() - frame - buttonWidth, frame, buttonWidth, inner);
    if (m_check) {
        const QSize hint = m_check->sizeHint();
        // The check box keeps its hint size, 2 pixels in from the frame and centred vertically.
        m_check->setGeometry(frame + 2, (height() - hint.height()) / 2, hint.width(), hint.height());
    }
    setTextMargins(leftRoom(), 0, buttonWidth, 0);
}

void NullableDateEdit::resizeEvent(QResizeEvent *event)
{
    // The base handles the resize first, so width() and height() are already the new size when the
    // children are placed.
    QLineEdit::resizeEvent(event);
    placeChildren();
}

QSize NullableDateEdit::sizeHint() const
{
    // Room for a date and a little more, the check box and the drop button.
    QSize s = QLineEdit::sizeHint();
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // The sample text is only measured, never shown. E.g. an advance of 84, a frame of 1, no check
    // box and an extent of 16 give 84 + 2 + 8 + 0 + 18 = 112.
    s.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00__")) + 2 * frame + 8 + leftRoom() + rightRoom());
    return s;
}

QSize NullableDateEdit::minimumSizeHint() const
{
    QSize s = QLineEdit::minimumSizeHint();
    // The minimum is never narrower than the full hint, so no layout can shrink the box below a
    // whole date.
    s.setWidth(qMax(s.width(), sizeHint().width()));
    return s;
}
