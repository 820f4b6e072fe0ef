#pragma once
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "reports/OutputFieldGrid.h"

#include <QWidget>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;

// The ground of the query windows over one activity type's generated tables: the fair and type
// combos, the sort column with its direction, the output-field grid, 刷新列表 and 输出到EXCEL over
// the result grid. A window names its fixed output rows, composes its statement and says which
// columns hold money.
class TypeQueryWindow : public QWidget
{
    Q_OBJECT
public:
    // The type's code chosen in the type combo; empty when none.
    QString typeCode() const;
    // The fair condition: the chosen fair, none when the combo's text was erased.
    QString fairCode() const;

    // What the operator does.
    void chooseType(const QString &code);   // ItemChosen of cboActiveClass
    void chooseOrder(const QString &caption);
    void cmdOk_Click();
    void cmdExcel_Click();

    // The statement the query runs for the current choices, the output columns in *columns;
    // empty when no output row is ticked. The caller has checked type and order.
    SqlStatement queryStatement(OutputColumns *columns) const;

protected:
    TypeQueryWindow(const QString &objectName, const QString &caption, const QString &listCaption,
                    const QString &excelSuffix, GeneratedTables::Kind fieldKind, QWidget *parent);

    // The fixed rows of the output-field grid and of the order list.
    virtual QVector<OutputField> fixedOutputs() const = 0;
    virtual QVector<OutputField> fixedOrders() const = 0;
    // Columns that head every result, before the ticked rows.
    virtual void leadingColumns(OutputColumns &columns) const { Q_UNUSED(columns); }
    // FROM, WHERE, GROUP BY and ORDER BY after the select list; `order` is the ORDER BY term.
    virtual SqlStatement queryBody(const QString &typeCode, const QString &order) const = 0;
    // Expressions shown as money, 1500 twips wide.
    virtual QStringList moneyExpressions() const = 0;
    // Runs before the output columns are gathered (after the two checks); false stops the
    // command there.
    virtual bool beforeQuery() { return true; }
    // A failure of the command other than its statement's.
    virtual void unexpectedFailure(const QString &description) { Q_UNUSED(description); }
    // The user fields of the chosen type, as the window offers them.
    const QVector<OutputField> &typeFieldRows() const { return m_typeFields; }
    // Runs the query and shows it; false when the statement failed (reported).
    bool runQuery();
    // Empties the result: a condition it was read under changed.
    void clearResult();

    QGroupBox *Frame1 = nullptr;
    QGridLayout *m_conditions = nullptr;  // the frame's grid: rows 0 and 1 taken, columns 0..4
    QVBoxLayout *m_left = nullptr;        // the condition frames, one under the other
    QHBoxLayout *m_top = nullptr;         // condition frames, output grid, buttons
    QComboBox *cboFairID = nullptr;
    QComboBox *cboActiveClass = nullptr;
    QComboBox *cboOrder = nullptr;
    QRadioButton *optASC = nullptr;
    QRadioButton *optDESC = nullptr;
    OutputFieldGrid *gridOut = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdExcel = nullptr;
    QTableView *gridList = nullptr;
    QLabel *m_listCaption = nullptr;

private:
    GeneratedTables::Kind m_fieldKind;
    QString m_excelSuffix;
    QVector<OutputField> m_typeFields;
    QString m_resultTitle; // the type name of the lines shown; empty with none
};
