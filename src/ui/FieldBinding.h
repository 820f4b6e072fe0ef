#pragma once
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
#include "ui/DateBox.h"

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
    // The value as a command takes it: false when the control refuses what it holds (a date
    // box whose text is no date, told by the box); the command then does not go on.
    virtual bool read(QVariant *out)
    {
        *out = value();
        return true;
    }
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

// The adapter of a widget: registered factories, then a control with the properties "Value"
// and "Text" (the tree picker: Value read, both set and emptied), QLineEdit, QTextEdit/QPlainTextEdit,
// QComboBox (code combo: its current item's data, or its text when it has none),
// NullableDateEdit, QCheckBox, QSpinBox.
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
