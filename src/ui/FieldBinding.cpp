#include "ui/FieldBinding.h"
#include "ui/ReadParts.h"
#include "core/References.h"
#include "core/WriteStep.h"
#include "ui/RecordWindow.h"
#include "core/Connection.h"
#include "core/DeclaredSchema.h"
#include "core/ErrorBox.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "core/Sql.h"
#include "ui/Toolbar.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QRegularExpression>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSqlField>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <cmath>

// ---------------------------------------------------------------------------------------
// Adapters

namespace {

bool isEmptyCell(const QVariant &v)
{
    return !v.isValid() || v.isNull() || GridModel::displayText(v).isEmpty();
}

class LineEditAdapter : public BoundAdapter
{
public:
    explicit LineEditAdapter(QLineEdit *e) : BoundAdapter(e), m_edit(e) {}
    QVariant value() const override { return m_edit->text(); }
    void clear() override { m_edit->clear(); }
    void display(const QVariant &cell) override { m_edit->setText(GridModel::displayText(cell)); }
    void setMaxLength(int n) override
    {
        if (n > 0)
            m_edit->setMaxLength(n);
    }
    bool takesMaxLength() const override { return true; }
    void selectAll() override { m_edit->selectAll(); }

private:
    QLineEdit *m_edit;
};

class TextEditAdapter : public BoundAdapter
{
public:
    explicit TextEditAdapter(QWidget *w) : BoundAdapter(w) {}
    QVariant value() const override
    {
        if (auto *t = qobject_cast<QTextEdit *>(widget()))
            return t->toPlainText();
        return static_cast<QPlainTextEdit *>(widget())->toPlainText();
    }
    void clear() override { display({}); }
    void display(const QVariant &cell) override
    {
        const QString s = GridModel::displayText(cell);
        if (auto *t = qobject_cast<QTextEdit *>(widget()))
            t->setPlainText(s);
        else
            static_cast<QPlainTextEdit *>(widget())->setPlainText(s);
    }
    void selectAll() override
    {
        if (auto *t = qobject_cast<QTextEdit *>(widget()))
            t->selectAll();
        else
            static_cast<QPlainTextEdit *>(widget())->selectAll();
    }
};

// A code combo: items carry their code as data; a combo whose items have no data (a plain
// pick list) gives its text.
class ComboAdapter : public BoundAdapter
{
public:
    explicit ComboAdapter(QComboBox *c) : BoundAdapter(c), m_combo(c) {}
    QVariant value() const override
    {
        const int i = m_combo->currentIndex();
        if (i >= 0 && m_combo->itemData(i).isValid()) {
            if (m_combo->isEditable() && m_combo->currentText() != m_combo->itemText(i))
                return m_combo->currentText();
            return m_combo->itemData(i).toString();
        }
        return m_combo->currentText();
    }
    void clear() override
    {
        showStoredCode(m_combo, QString());
        if (m_combo->isEditable())
            m_combo->setEditText(QString());
    }
    void display(const QVariant &cell) override
    {
        const QString s = GridModel::displayText(cell);
        if (m_combo->isEditable()) {
            // A box the user types into shows the stored text as it is.
            showStoredCode(m_combo, QString());
            int i = s.isEmpty() ? -1 : m_combo->findData(s);
            if (i < 0 && !s.isEmpty())
                i = m_combo->findText(s);
            if (i < 0 && !readstate::isRead(m_combo)) {
                m_combo->setCurrentIndex(-1);
                m_combo->setEditText(QString());
                return;
            }
            m_combo->setCurrentIndex(i);
            if (i < 0)
                m_combo->setEditText(s);
            return;
        }
        // A plain pick list (items without codes) finds the stored text among its texts.
        if (!s.isEmpty() && m_combo->findData(s) < 0 && m_combo->findText(s) >= 0 && readstate::isRead(m_combo)) {
            showStoredCode(m_combo, QString());
            m_combo->setCurrentIndex(m_combo->findText(s));
            return;
        }
        showStoredCode(m_combo, s);
    }
    void selectAll() override
    {
        if (m_combo->lineEdit())
            m_combo->lineEdit()->selectAll();
    }

private:
    QComboBox *m_combo;
};

class DateAdapter : public BoundAdapter
{
public:
    explicit DateAdapter(NullableDateEdit *d) : BoundAdapter(d), m_edit(d) {}
    // The box's own reading, the one there is: its text parsed now, a text that is no date
    // told by the box.
    bool read(QVariant *out) override
    {
        QDate d;
        if (!m_edit->take(&d))
            return false;
        *out = d;
        return true;
    }
    QVariant value() const override
    {
        QDate d;
        return m_edit->take(&d) ? QVariant(d) : QVariant();
    }
    QString text() const override { return dateText(value().toDate()); }
    // A date box with a check box is emptied (unticked) for a new record; a plain one keeps the
    // date it shows.
    void clear() override
    {
        if (m_edit->isCheckable())
            m_edit->setNull();
    }
    void display(const QVariant &cell) override { m_edit->setValue(isEmptyCell(cell) ? QDate() : dateValue(cell)); }
    void selectAll() override { m_edit->selectAll(); }

private:
    NullableDateEdit *m_edit;
};

class CheckAdapter : public BoundAdapter
{
public:
    explicit CheckAdapter(QCheckBox *c) : BoundAdapter(c), m_box(c) {}
    QVariant value() const override { return m_box->isChecked() ? 1 : 0; }
    void clear() override { m_box->setChecked(false); }
    void display(const QVariant &cell) override { m_box->setChecked(flagValue(cell)); }

private:
    QCheckBox *m_box;
};

class SpinAdapter : public BoundAdapter
{
public:
    explicit SpinAdapter(QAbstractSpinBox *s) : BoundAdapter(s), m_spin(s) {}
    QVariant value() const override { return m_spin->text().trimmed(); }
    void clear() override { m_spin->clear(); }
    void display(const QVariant &cell) override
    {
        if (auto *s = qobject_cast<QSpinBox *>(m_spin))
            s->setValue(cell.toInt());
        else if (auto *d = qobject_cast<QDoubleSpinBox *>(m_spin))
            d->setValue(cell.toDouble());
    }
    void selectAll() override { m_spin->selectAll(); }

private:
    QAbstractSpinBox *m_spin;
};

// A control of its own family that shows a name and stands for a code through the
// properties "Value" and "Text" (the tree picker): the binding reads Value, sets both from
// the grid row and empties both.
class ValueTextAdapter : public BoundAdapter
{
public:
    explicit ValueTextAdapter(QWidget *w) : BoundAdapter(w) {}
    static bool fits(const QWidget *w)
    {
        const QMetaObject *mo = w->metaObject();
        return mo->indexOfProperty("Value") >= 0 && mo->indexOfProperty("Text") >= 0;
    }
    QVariant value() const override { return widget()->property("Value").toString(); }
    void clear() override { showStoredCode(widget(), QString(), QString(), true); }
    // The grid row holds the code only: shown as the text too.
    void display(const QVariant &cell) override
    {
        const QString s = GridModel::displayText(cell);
        showStoredCode(widget(), s, s, true);
    }
};

std::vector<AdapterFactory> &factories()
{
    static std::vector<AdapterFactory> f;
    return f;
}

// A number as the validation accepts it: optional blanks around a finite decimal number.
bool numberText(const QString &text, QVariant *number)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const qlonglong i = t.toLongLong(&ok);
    if (ok) {
        if (number)
            *number = i;
        return true;
    }
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    if (number)
        *number = t; // exact decimal text; both engines convert it for a numeric column
    return true;
}

bool isWholeNumber(const QString &text)
{
    bool ok = false;
    text.trimmed().toLongLong(&ok);
    return ok;
}

QVariant textParam(const QString &s)
{
    // Never a null string: an empty text is stored as '' rather than Null.
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

} // namespace

namespace {
// An item a box holds only to show a stored code missing from its list.
constexpr int kMissingRole = Qt::UserRole + 41;
const char *const kShowsMissing = "fairdexShowsMissingCode";

void dropMissing(QComboBox *box)
{
    for (int i = box->count() - 1; i >= 0; --i)
        if (box->itemData(i, kMissingRole).toBool())
            box->removeItem(i);
    box->setProperty(kShowsMissing, false);
}
} // namespace

QString missingCodeText(const QString &codeOrName)
{
    return codeOrName + QStringLiteral("（不在列表中）");
}

bool showsMissingCode(const QWidget *box)
{
    return box && box->property(kShowsMissing).toBool();
}

bool showStoredCode(QComboBox *box, const QString &code, const QString &name)
{
    dropMissing(box);
    const int i = code.isEmpty() ? -1 : box->findData(code);
    if (i >= 0 || code.isEmpty() || !readstate::isRead(box)) {
        box->setCurrentIndex(i);
        return i >= 0;
    }
    const QString shown = missingCodeText(name.isEmpty() ? code : name);
    const QString tip = QStringLiteral("代码 %1 不在列表中，保存时保持不变").arg(code);
    if (auto *model = qobject_cast<QStandardItemModel *>(box->model()); model && model->columnCount() == 2) {
        // A box with a code column beside the name column (its list shows both).
        auto *codeItem = new QStandardItem(code);
        auto *nameItem = new QStandardItem(shown);
        for (QStandardItem *item : {codeItem, nameItem}) {
            item->setData(true, kMissingRole);
            item->setData(tip, Qt::ToolTipRole);
        }
        nameItem->setData(code, Qt::UserRole);
        model->appendRow({codeItem, nameItem});
    } else {
        box->addItem(shown, code);
        box->setItemData(box->count() - 1, true, kMissingRole);
        box->setItemData(box->count() - 1, tip, Qt::ToolTipRole);
    }
    box->setCurrentIndex(box->count() - 1);
    box->setProperty(kShowsMissing, true);
    return false;
}

void showStoredCode(QWidget *picker, const QString &code, const QString &name, bool inList)
{
    const bool missing = !code.isEmpty() && !inList;
    picker->setProperty("Value", code);
    picker->setProperty("Text", missing ? missingCodeText(name.isEmpty() ? code : name) : name);
    picker->setProperty(kShowsMissing, missing);
}

void registerBindingAdapter(AdapterFactory factory)
{
    factories().push_back(std::move(factory));
}

std::unique_ptr<BoundAdapter> makeBindingAdapter(QWidget *w)
{
    for (const AdapterFactory &f : factories())
        if (auto a = f(w))
            return a;
    if (ValueTextAdapter::fits(w))
        return std::make_unique<ValueTextAdapter>(w);
    // A date box is a text box of its own kind: its text is read as a date.
    if (auto *d = qobject_cast<NullableDateEdit *>(w))
        return std::make_unique<DateAdapter>(d);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return std::make_unique<LineEditAdapter>(e);
    if (qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
        return std::make_unique<TextEditAdapter>(w);
    if (auto *c = qobject_cast<QComboBox *>(w))
        return std::make_unique<ComboAdapter>(c);
    if (auto *c = qobject_cast<QCheckBox *>(w))
        return std::make_unique<CheckAdapter>(c);
    if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
        return std::make_unique<SpinAdapter>(s);
    return nullptr;
}

QWidget *bindAs(QWidget *control, const QString &kind)
{
    control->setProperty(kKindProperty, kind);
    return control;
}

QString tipCaption(const QWidget *control)
{
    return control->toolTip().section(QLatin1Char(';'), 0, 0);
}

bool tipIsKey(const QWidget *control)
{
    return !control->toolTip().contains(QStringLiteral("非主键"));
}

bool tipAllowsNull(const QWidget *control)
{
    return !control->toolTip().contains(QStringLiteral("不可空"));
}

// ---------------------------------------------------------------------------------------
// The binding

namespace {
// A statement not made because a date box refused its text: the box has told why.
const QString kToldByTheBox = QStringLiteral("\x01");
} // namespace

struct RecordBinding::Bound
{
    QPointer<QWidget> widget;
    std::unique_ptr<BoundAdapter> adapter;
    QString kind() const { return widget ? widget->property(kKindProperty).toString() : QString(); }
    QString name() const { return widget ? widget->objectName() : QString(); }
    bool isCombo() const { return name().startsWith(QLatin1String("cbo")); }
    bool isDateName() const { return name().startsWith(QLatin1String("dat")); }
};

RecordBinding::RecordBinding(QWidget *window, QTableView *grid) : m_window(window), m_grid(grid)
{
    if (m_grid)
        gridModel(m_grid);
}

RecordBinding::~RecordBinding()
{
    // A dictionary left to be read again by a binding that is gone (one made only to read it)
    // is read again by a binding made for it then.
    if (m_window && !readstate::isRead(m_window))
        readstate::setReadAgain(m_window, [w = m_window, g = m_grid, code = m_tableCode] {
            if (w)
                RecordBinding(w, g).InitFieldInfo(code);
        });
}

void RecordBinding::setControls(const QList<QWidget *> &controls)
{
    m_bound.clear();
    for (QWidget *w : controls) {
        auto b = std::make_unique<Bound>();
        b->widget = w;
        b->adapter = makeBindingAdapter(w);
        if (b->adapter)
            m_bound.push_back(std::move(b));
    }
    if (auto *window = qobject_cast<RecordWindow *>(m_window.data()))
        window->setEntryFields(controls);
}

QList<QWidget *> RecordBinding::controls() const
{
    QList<QWidget *> out;
    for (const auto &b : m_bound)
        if (b->widget)
            out << b->widget;
    return out;
}

QWidget *RecordBinding::control(const QString &objectName) const
{
    for (const auto &b : m_bound)
        if (b->widget && b->widget->objectName() == objectName)
            return b->widget;
    return nullptr;
}

RecordBinding::Bound *RecordBinding::find(const QWidget *w) const
{
    for (const auto &b : m_bound)
        if (b->widget == w)
            return b.get();
    return nullptr;
}

GridModel *RecordBinding::model() const
{
    return m_grid ? qobject_cast<GridModel *>(m_grid->model()) : nullptr;
}

int RecordBinding::currentRow() const
{
    return gridCurrentRow(m_grid);
}

QString RecordBinding::columnOf(const QWidget *control)
{
    return control->objectName().mid(3);
}

QString RecordBinding::InitFieldInfo(const QString &tableCode)
{
    m_tableCode = tableCode;
    const RecordSet rs = RecordSet::query(
        dataConnection(), QStringLiteral("SELECT * FROM pub_fieldinfo WHERE tablecode = ? ORDER BY fieldno"),
        {tableCode});
    if (!rs.ok() && tellBusyOrLost(rs.error())) {
        // The data in use elsewhere or the server gone: told once with the action's other
        // reads, and the window stays usable. It counts as not read until 刷新 or activation
        // read the dictionary again, so nothing is saved through the bare binding meanwhile.
        if (m_window) {
            readstate::mark(m_window, false);
            readstate::setReadAgain(m_window, [this, tableCode] { InitFieldInfo(tableCode); });
        }
        return {};
    }
    if (m_window)
        readstate::mark(m_window, true);
    if (!rs.ok()) {
        // A failing dictionary is not the same as an empty one: say what failed.
        msgBox(QStringLiteral("错误：") + rs.errorText(), QStringLiteral("错误"), MsgIcon::Warning);
        if (m_window)
            if (auto *bar = m_window->findChild<QToolBar *>(QStringLiteral("Toolbar1")))
                setToolbarEnabled(bar, false);
        return {};
    }
    if (rs.isEmpty() || !isPlainIdentifier(tableCode)) {
        msgBox(QStringLiteral("系统表pub_fieldinfo有误或没有") + tableCode
                   + QStringLiteral("相关数据，请与系统管理员联系！"),
               QStringLiteral("提示"), MsgIcon::Warning);
        if (m_window)
            if (auto *bar = m_window->findChild<QToolBar *>(QStringLiteral("Toolbar1")))
                setToolbarEnabled(bar, false);
        return {};
    }
    SelectList columns;
    QStringList keys;
    for (int r = 0; r < rs.count(); ++r) {
        const QString code = rs.text(r, QStringLiteral("fieldcode"));
        const QString caption = rs.text(r, QStringLiteral("fieldname"));
        const bool key = flagValue(rs.value(r, QStringLiteral("primarykey")));
        const bool nullable = flagValue(rs.value(r, QStringLiteral("allownull")));
        const int length = rs.value(r, QStringLiteral("length")).toInt();
        if (!isPlainIdentifier(code))
            continue;
        for (const auto &b : m_bound) {
            if (!b->widget || b->kind().isEmpty())
                continue;
            // The dictionary writes column names in upper case; a row that does not is no match.
            if (columnOf(b->widget).toUpper() != code)
                continue;
            QString tip = caption + QLatin1Char(';');
            if (key) {
                tip += QStringLiteral("主键;");
                keys << code;
            } else {
                tip += QStringLiteral("非主键;");
            }
            tip += nullable ? QStringLiteral("可空") : QStringLiteral("不可空");
            b->widget->setToolTip(tip);
            if (b->kind() == kKindText && !b->isCombo() && b->adapter->takesMaxLength())
                b->adapter->setMaxLength(length);
            columns.add(code, caption);
        }
    }
    if (columns.isEmpty())
        return {};
    // The captions head the grid through its model; the SQL carries neutral aliases only.
    if (m_grid)
        gridModel(m_grid)->setCaptions(columns);
    ListQuery list;
    list.select = columns.sql();
    list.from = tableCode;
    list.orderBy = keys.join(QLatin1Char(','));
    m_gridSql = list.sql();
    return m_gridSql;
}

void RecordBinding::markCheckColumns()
{
    GridModel *m = model();
    if (!m)
        return;
    for (const auto &b : m_bound)
        if (b->widget && b->kind() == kKindCheck)
            m->setCheckColumn(m->columnOf(tipCaption(b->widget)));
}

void RecordBinding::ClearControls()
{
    for (const auto &b : m_bound) {
        if (!b->widget || b->kind().isEmpty())
            continue;
        // No focus on the way: the window's "new" or "undo" gives it to the field that is
        // to be typed into first.
        b->adapter->clear();
    }
}

void RecordBinding::DisplayFromGrid()
{
    GridModel *m = model();
    const int row = currentRow();
    for (const auto &b : m_bound) {
        if (!b->widget || b->kind().isEmpty())
            continue;
        QVariant cell;
        if (m && row >= 0) {
            // A control whose caption heads no grid column cannot be served: it keeps its value.
            const int col = m->columnOf(tipCaption(b->widget));
            if (col < 0)
                continue;
            cell = m->cell(row, col);
        }
        b->adapter->display(cell);
    }
}

// The kind of a bound column, from the tables the program declares: a save's check never asks
// the driver's catalogue, whose read waits outside the program's wait for the server. A table
// not declared (a generated one) is asked through the program's own read, under that wait: its
// columns come back from an empty result, kinds and all.
static std::optional<ColumnKind> boundColumnKind(const QString &table, const QString &column)
{
    if (const std::optional<ColumnKind> declared = declaredschema::columnKind(table, column))
        return declared;
    if (declaredschema::isDeclared(table) || !isPlainIdentifier(table))
        return std::nullopt;
    const RecordSet rs =
        RecordSet::query(dataConnection(), QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 = 0"));
    const int i = rs.column(column);
    if (!rs.ok() || i < 0)
        return std::nullopt;
    return rs.kind(i);
}

bool RecordBinding::columnIsBoolean(const QString &table, const QString &column) const
{
    const QString t = table.isEmpty() ? m_tableCode : table;
    if (t.isEmpty())
        return true;
    // A column the program does not know keeps the flag's own form.
    return boundColumnKind(t, column).value_or(ColumnKind::Flag) == ColumnKind::Flag;
}

bool RecordBinding::columnIsInteger(const QString &table, const QString &column) const
{
    const QString t = table.isEmpty() ? m_tableCode : table;
    if (t.isEmpty())
        return false;
    return boundColumnKind(t, column) == ColumnKind::Integer;
}

void RecordBinding::UpdateGridRow()
{
    GridModel *m = model();
    const int row = currentRow();
    if (!m || row < 0)
        return;
    for (const auto &b : m_bound) {
        if (!b->widget || b->kind().isEmpty())
            continue;
        const int col = m->columnOf(tipCaption(b->widget));
        if (col < 0)
            continue;
        const QString kind = b->kind();
        if (kind == kKindCheck) {
            const bool on = b->adapter->value().toInt() == 1;
            // A flag stored as a whole number (1/0) keeps that form in the grid.
            if (columnIsBoolean(m_tableCode, columnOf(b->widget))) {
                m->setCell(row, col, on);
            } else {
                m->setCell(row, col, on ? 1 : 0);
                m->setCheckColumn(col);
            }
        } else if (kind == kKindDate) {
            const QString t = b->adapter->text();
            m->setCell(row, col, t.isEmpty() ? QVariant() : QVariant(t));
        } else {
            m->setCell(row, col, b->adapter->text());
        }
    }
}

bool RecordBinding::CheckControls(const QString &table, bool adding)
{
    GridModel *m = model();
    const int row = currentRow();
    bool keyChanged = false;
    QStringList conds;
    QVariantList params;
    for (const auto &b : m_bound) {
        if (!b->widget)
            continue;
        const QString kind = b->kind();
        if (kind.isEmpty() || kind == kKindCheck)
            continue;
        QWidget *w = b->widget;
        const QString caption = tipCaption(w);
        QString text;
        if (kind == kKindDate) {
            // A text that is no date is refused by the box itself, in its own words.
            QVariant date;
            if (!b->adapter->read(&date))
                return false;
            text = dateText(date.toDate());
        } else {
            text = b->adapter->text();
        }
        if (tipIsKey(w)) {
            if (!adding) {
                if (!m || row < 0 || m->columnOf(caption) < 0 || m->cellText(row, caption) != text)
                    keyChanged = true;
            }
            conds << columnOf(w) + QStringLiteral(" = ?");
            QVariant num;
            if (kind == kKindNumeric && numberText(text, &num))
                params << num;
            else
                params << textParam(text);
        }
        const bool mayBeEmpty = tipAllowsNull(w);
        auto refuse = [&](const QString &message, bool select) {
            msgBox(caption + message, QStringLiteral("提示"), MsgIcon::Warning);
            w->setFocus();
            if (select)
                b->adapter->selectAll();
            return false;
        };
        if (kind == kKindNumeric && !text.isEmpty()
            && (!numberText(text, nullptr) || (columnIsInteger(table, columnOf(w)) && !isWholeNumber(text))))
            return refuse(QStringLiteral(" 数据类型不正确，应该为数字"), true);
        if (!b->isDateName() && text.trimmed().isEmpty() && !mayBeEmpty)
            return refuse(QStringLiteral(" 不允许为空值，请输入一个合法的数据！"), false);
    }
    if ((adding || keyChanged) && !conds.isEmpty()) {
        if (!isPlainIdentifier(table))
            return false;
        const RecordSet rs = RecordSet::query(dataConnection(),
                                              QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ")
                                                  + conds.join(QStringLiteral(" AND ")),
                                              params);
        // A read that failed is told as what it met (the data in use, the link lost), not
        // taken for a key already there.
        if (!rs.ok() && tellBusyOrLost(rs.error()))
            return false;
        if (!rs.ok() || !rs.isEmpty()) {
            msgBox(QStringLiteral("主键重复！"), QStringLiteral("错误"), MsgIcon::Warning);
            return false;
        }
    }
    return true;
}

QVariant RecordBinding::sqlValue(const Bound &b, const QString &table, QString *error) const
{
    const QString kind = b.kind();
    const QSqlDatabase db = dataConnection();
    if (kind == kKindDate) {
        QVariant d;
        if (!b.adapter->read(&d)) {
            if (error && error->isEmpty())
                *error = kToldByTheBox;
            return {};
        }
        return dateParam(db, d.toDate());
    }
    if (kind == kKindNumeric) {
        const QString t = b.adapter->text();
        if (t.isEmpty())
            return 0;
        QVariant num;
        if (!numberText(t, &num)) {
            if (error)
                *error = tipCaption(b.widget) + QStringLiteral(" 不是数字");
            return {};
        }
        return num;
    }
    if (kind == kKindCheck) {
        const bool on = b.adapter->value().toInt() == 1;
        if (columnIsBoolean(table, columnOf(b.widget)))
            return on;
        return on ? 1 : 0;
    }
    return textParam(b.adapter->text());
}

SqlStatement RecordBinding::MakeInsertSQL(const QString &table)
{
    QStringList cols;
    QStringList marks;
    QVariantList params;
    QString error;
    for (const auto &b : m_bound) {
        if (!b->widget || b->kind().isEmpty())
            continue;
        cols << columnOf(b->widget);
        marks << QStringLiteral("?");
        params << sqlValue(*b, table, &error);
    }
    if (error.isEmpty() && !isPlainIdentifier(table))
        error = QStringLiteral("无效的表名");
    if (error.isEmpty() && cols.isEmpty())
        error = QStringLiteral("没有绑定的控件");
    if (error == kToldByTheBox)
        return {};
    if (!error.isEmpty()) {
        showErrorBox(QStringLiteral("0"), QStringLiteral("101"), error);
        return {};
    }
    return {QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + cols.join(QLatin1Char(','))
                + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
            params};
}

SqlStatement RecordBinding::keyCondition(int row) const
{
    GridModel *m = model();
    if (!m || row < 0 || row >= m->rowCount())
        return {};
    QStringList conds;
    QVariantList params;
    for (const auto &b : m_bound) {
        if (!b->widget || b->kind().isEmpty() || !tipIsKey(b->widget))
            continue;
        const QString caption = tipCaption(b->widget);
        const int col = m->columnOf(caption);
        if (col < 0)
            return {};
        conds << columnOf(b->widget) + QStringLiteral(" = ?");
        if (b->kind() == kKindNumeric) {
            const QVariant v = m->cell(row, col);
            params << (v.isNull() ? QVariant(0) : v);
        } else {
            params << textParam(m->cellText(row, col));
        }
    }
    if (conds.isEmpty())
        return {};
    return {conds.join(QStringLiteral(" AND ")), params};
}

SqlStatement RecordBinding::MakeUpdateSQL(const QString &table)
{
    QStringList sets;
    QVariantList params;
    QString error;
    for (const auto &b : m_bound) {
        if (!b->widget || b->kind().isEmpty())
            continue;
        sets << columnOf(b->widget) + QStringLiteral(" = ?");
        params << sqlValue(*b, table, &error);
    }
    const SqlStatement where = keyCondition(currentRow());
    if (error.isEmpty() && !isPlainIdentifier(table))
        error = QStringLiteral("无效的表名");
    if (error.isEmpty() && where.isEmpty())
        error = QStringLiteral("没有当前记录的主键值");
    if (error == kToldByTheBox)
        return {};
    if (!error.isEmpty()) {
        showErrorBox(QStringLiteral("0"), QStringLiteral("100"), error);
        return {};
    }
    return {QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QLatin1Char(','))
                + QStringLiteral(" WHERE ") + where.sql,
            params + where.params};
}

QString NextCode(const QString &table, const QString &column, int width, QSqlError *error)
{
    return nextCode(dataConnection(), table, column, width, error);
}
