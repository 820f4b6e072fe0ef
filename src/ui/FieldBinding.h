#pragma once
#include <QDateEdit>
#include <QList>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include <QTableView>
class GridModel;
#include "core/Sql.h"

// Record windows bind their edit controls to the columns of one table through the field
// dictionary pub_fieldinfo. A bound control carries its kind in the dynamic property "kind"
// ("Text", "Numeric", "Date", "Check"); its column is its objectName without the three-letter
// type prefix (txtSceneName -> SceneName). At load each bound control gets the tooltip
// "<caption>;主键;不可空" (or 非主键 / 可空), which the other operations read back.
inline constexpr const char *kKindProperty = "kind";
inline const QString kKindText = QStringLiteral("Text");
inline const QString kKindNumeric = QStringLiteral("Numeric");
inline const QString kKindDate = QStringLiteral("Date");
inline const QString kKindCheck = QStringLiteral("Check");

// Sets a control's kind and returns it (for building the control list).
QWidget *bindAs(QWidget *control, const QString &kind);

class QCheckBox;

// The date box of every window and dialog. A date typed whole after coming into the box
// ("2027-04-10", "2027/4/10", "20270410") is the date taken, whatever the box showed before; a
// date that does not exist (2027-02-30, month 13) is refused with a message, and the box keeps
// the date it had. The box may be empty (Null): by default empty shows blank text. A checkable
// box has a check box in front of its date instead: unticked is empty, and the date stays in
// sight (greyed), ready to be ticked again; ticking it, or changing the date, gives it its date.
// A box that must hold a date (a dialog's bound) is made with setAllowsEmpty(false).
class NullableDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit NullableDateEdit(QWidget *parent = nullptr);
    bool isNull() const { return m_null; }
    // The date, or an invalid QDate when empty.
    QDate value() const { return m_null ? QDate() : date(); }
    // An invalid date makes the box empty.
    void setValue(const QDate &d);
    // Empty. A checkable box keeps the date it shows, or shows `shown` when that is valid.
    void setNull(const QDate &shown = QDate());

    void setCheckable(bool checkable);
    // Whether Delete on the whole date empties the box (by default it does).
    void setAllowsEmpty(bool allows) { m_allowsEmpty = allows; }
    // What the box is called in its message: its field's caption, else its label's text.
    QString caption() const;
    // Ends the typing in the box as leaving it does (a day of one digit is the whole day): the
    // date typed is taken, or refused at once with the box's message (false, the box keeping the
    // date it had). `giveUp`: the typing is given up instead, the box showing the date it had
    // before. Showing a value (setValue, setNull) gives up any typing left.
    bool endTyping(bool giveUp = false);
    // Typing of a text as keys (a paste): each character goes the way its key goes.
    void typeIn(const QString &text);
    bool isCheckable() const { return m_check != nullptr; }
    // The check box of a checkable box (nullptr otherwise).
    QCheckBox *checkBox() const { return m_check; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Tab leaves the box, as it leaves every other field, instead of walking its sections.
    bool focusNextPrevChild(bool next) override;
    // The line's own menu, its paste typing the clipboard's text as keys.
    void contextMenuEvent(QContextMenuEvent *event) override;
    // A click into the date's text (its own field takes it): the typing that follows starts afresh.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void leaveNull();
    // Shows the state of m_null: the check box's tick and the date's colour.
    void showState();
    void placeCheckBox();
    bool m_null = false;
    bool m_setting = false; // the box itself is changing the date
    // The next digit starts the whole date afresh: the user has just come into the box.
    bool m_entering = false;
    // A full section just moved the typing on to the next one, so a separator typed now is
    // the one already passed.
    bool m_advanced = false;
    // What was typed since the user came into the box, while it makes a date, and the date the
    // box had before (given back when the typed date does not exist).
    QString m_typed;
    bool m_typing = false;
    QDate m_before;      // invalid: the box was empty
    QDate m_beforeShown; // the date an empty checkable box showed
    bool m_allowsEmpty = true;
    // Finishes the date typed: the date taken, or refused. `leaving`: the user leaves the box or
    // presses Enter, and a day of one digit is the whole day.
    enum class Typed { Incomplete, Taken, Refused };
    // `tellLater`: the focus is on its way elsewhere, and a refusal is told once the move is over.
    Typed finishTyping(bool leaving, bool tellLater = false);
    void refuseTyped(bool tellLater);
    // Forgets the typing: what is typed next is another whole date.
    void forgetTyping();
    QCheckBox *m_check = nullptr;
};

// How the binding reads and writes one kind of widget. Windows never use it directly; a
// widget family of its own (the tree picker) registers a factory.
class BoundAdapter
{
public:
    explicit BoundAdapter(QWidget *w) : m_widget(w) {}
    virtual ~BoundAdapter() = default;
    QWidget *widget() const { return m_widget; }
    // What the validation tests and what enters SQL: the text (the code of a code combo,
    // the date of a date box - an invalid QDate when empty -, 0/1 of a check box).
    virtual QVariant value() const = 0;
    // The value as text ("yyyy-MM-dd" for a date; empty when empty).
    virtual QString text() const { return value().toString(); }
    virtual void clear() = 0;
    // Shows a grid cell's value; an empty cell empties the control.
    virtual void display(const QVariant &cell) = 0;
    virtual void setMaxLength(int) {}
    // Whether a maximum length from the dictionary applies (plain text boxes only).
    virtual bool takesMaxLength() const { return false; }
    virtual void selectAll() {}

private:
    QPointer<QWidget> m_widget;
};

using AdapterFactory = std::function<std::unique_ptr<BoundAdapter>(QWidget *)>;
// Registers an adapter factory, tried before the built-in ones; it returns nullptr for a widget
// that is not its kind.
void registerBindingAdapter(AdapterFactory factory);
// Ends the typing of the date box that holds `focus` (see NullableDateEdit::endTyping); true
// when there is none, or its typing ended without a refusal.
bool endTypingAt(QWidget *focus, bool giveUp);

// The adapter of a widget: registered factories, then a control with the properties "Value"
// and "Text" (the tree picker: Value read, both set and emptied), QLineEdit, QTextEdit/QPlainTextEdit,
// QComboBox (code combo: its current item's data, or its text when it has none),
// NullableDateEdit/QDateEdit, QCheckBox, QSpinBox.
std::unique_ptr<BoundAdapter> makeBindingAdapter(QWidget *w);

class QComboBox;

// A code box shows the stored code of the record on view, whether or not its list still holds
// it. A code whose row is gone from the list (deleted since, or not among the rows the list
// offers) is shown marked as missing, in an item of its own that gives the code unchanged, so
// that a save writes it back instead of blanking it or refusing it as empty; `name` is shown
// for it when the window knows one. The item leaves the box when another code is shown. An
// empty code shows nothing; so does a box whose list could not be read (no code alone passes for
// the record's choice; the save is refused anyway). Gives whether the code is in the list.
bool showStoredCode(QComboBox *box, const QString &code, const QString &name = {});
// The same for a code picker of its own family (the tree picker: properties Value and Text):
// the code kept as Value, the name shown when the window knows one, else the code, marked.
void showStoredCode(QWidget *picker, const QString &code, const QString &name, bool inList);
// What a box shows for a stored code missing from its list: the name known for it, or the code.
QString missingCodeText(const QString &codeOrName);
// Whether the box shows a stored code missing from its list.
bool showsMissingCode(const QWidget *box);

// Reading a bound control's tooltip.
QString tipCaption(const QWidget *control);
bool tipIsKey(const QWidget *control);      // the tooltip lacks "非主键"
bool tipAllowsNull(const QWidget *control); // the tooltip lacks "不可空"

// The binding of one record window: its grid "gridList" and its bound controls in an explicit
// order (the order decides messages, focus and column order). All SQL runs on the shared
// data connection.
class RecordBinding
{
public:
    RecordBinding(QWidget *window, QTableView *grid);
    ~RecordBinding();

    // The bound controls, in order; each must carry a kind.
    void setControls(const QList<QWidget *> &controls);
    QList<QWidget *> controls() const;
    QWidget *control(const QString &objectName) const;
    QTableView *grid() const { return m_grid; }
    GridModel *model() const;
    int currentRow() const;

    // Reads the dictionary rows of the table code: tooltips, maximum lengths, and the list
    // query (SELECT <col> AS "<caption>", ... FROM <table> ORDER BY <keys>). With no rows it
    // shows "系统表pub_fieldinfo有误或没有...", disables the window's Toolbar1 and returns "".
    // A dictionary that could not be read (the data in use, the server gone) is told as a list
    // is, leaves the toolbar as it was and the window not read (see readstate): 刷新 and
    // activation read it again.
    QString InitFieldInfo(const QString &tableCode);
    // The list query the dictionary gave last ("" before it was read).
    const QString &gridSql() const { return m_gridSql; }
    // Gives the grid columns of the "Check" controls the check-box style (after each BindGrid).
    void markCheckColumns();
    void ClearControls();
    void DisplayFromGrid();
    void UpdateGridRow();
    // Validates the controls (numbers, dates, empty values) and, when adding or when a key
    // changed, tests the new key for a duplicate ("主键重复！").
    bool CheckControls(const QString &table, bool adding);
    SqlStatement MakeInsertSQL(const QString &table);
    // UPDATE ... WHERE <the key values of the grid's current row>.
    SqlStatement MakeUpdateSQL(const QString &table);
    // The key condition of a grid row ("SceneID = ?" with its value), empty when no row.
    SqlStatement keyCondition(int row) const;

    // The column of a control (objectName without its prefix).
    static QString columnOf(const QWidget *control);

private:
    struct Bound;
    Bound *find(const QWidget *w) const;
    QVariant sqlValue(const Bound &b, const QString &table, QString *error) const;
    bool columnIsBoolean(const QString &table, const QString &column) const;
    bool columnIsInteger(const QString &table, const QString &column) const;

    QPointer<QWidget> m_window;
    QPointer<QTableView> m_grid;
    std::vector<std::unique_ptr<Bound>> m_bound;
    QString m_tableCode;
    QString m_gridSql;
};

// The proposed next code: the largest code of the column plus one, zero-padded, cut to its
// last `width` digits ("01" for an empty table; after "99" with width 2, "00"). Empty text when
// the query fails (with *error set) or the largest code is not a number (*error invalid).
// Windows propose a new record's code through proposeCode (ReadParts.h), which tells why none
// could be proposed.
QString NextCode(const QString &table, const QString &column, int width, QSqlError *error = nullptr);
