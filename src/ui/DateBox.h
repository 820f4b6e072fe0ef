#pragma once
#include <QDate>
#include <QLineEdit>

class QCalendarWidget;
class QCheckBox;
class QToolButton;

// What a date box's text says. The one reading of a typed date: a year of four digits, a
// month and a day of one or two, joined by '-' ("2027-6-8", "2027-06-08"), and nothing else
// (no blanks, no other separator, no other digits); an empty text is no date. Every other
// text, and a day no calendar has (2027-02-30), is refused: no part is shifted, clamped or
// completed.
struct DateText
{
    enum Kind { Empty, Date, Refused };
    Kind kind = Refused;
    QDate date; // valid for Date only
};
DateText parseDateText(const QString &text);

// The date box of every window and dialog: a text box whose text is its value. Typing, a
// paste by any way (its menu's 粘贴, Ctrl+V, Shift+Insert, a middle click), a day picked from
// its calendar (the drop button, or Alt+Down) all change the text and nothing else; the box
// keeps no other state of what was typed, and the focus never leaves it by itself. Whoever
// reads the box reads it through take(), which parses the text as it stands then.
//
// A checkable box has a check box in front of its text: unticked, the box holds no date and
// shows its text greyed, ready to be ticked again. Typing into it or picking a day ticks it;
// emptying its text unticks it.
class NullableDateEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit NullableDateEdit(QWidget *parent = nullptr);

    // The one way to read the box: its text parsed now. True with the date, or with an
    // invalid date when the box holds none (unticked, or empty where it may be). False when
    // the text is no date, or is empty where a date is needed: told once, as
    // "<caption> 数据类型不正确，应该为日期型如 2000-06-07", the box given the focus with its
    // text selected; the command that read it must not go on.
    bool take(QDate *out);

    // Shows a date as "yyyy-MM-dd" (ticking a checkable box); an invalid date empties the box.
    void setValue(const QDate &d);
    // No date: a plain box is emptied; a checkable box is unticked and keeps its text, or
    // shows `shown` when that is valid.
    void setNull(const QDate &shown = QDate());

    void setCheckable(bool checkable);
    bool isCheckable() const { return m_check != nullptr; }
    // The check box of a checkable box (nullptr otherwise).
    QCheckBox *checkBox() const { return m_check; }
    // Whether an empty box holds no date (by default) or is refused (a dialog's bound).
    void setAllowsEmpty(bool allows) { m_allowsEmpty = allows; }
    bool allowsEmpty() const { return m_allowsEmpty; }

    // What the box is called in its message: the caption set, else its field's caption
    // (tooltip), else its label's text, else "日期".
    void setCaption(const QString &caption) { m_caption = caption; }
    QString caption() const;

    // The drop button and its calendar (made when first dropped).
    QToolButton *dropButton() const { return m_drop; }
    QCalendarWidget *calendarWidget() const { return m_calendar; }
    void showCalendar();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The box's own menu: each item does what the text box's key does (粘贴 is QLineEdit's
    // paste, typing the clipboard's text in); items carry names ("edit-paste") to be found by.
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setTicked(bool on);
    void showState();
    void placeChildren();
    int leftRoom() const;
    int rightRoom() const;

    QCheckBox *m_check = nullptr;
    QToolButton *m_drop = nullptr;
    QCalendarWidget *m_calendar = nullptr; // a child: it goes with the box
    bool m_allowsEmpty = true;
    QString m_caption;
};
