#pragma once
#include <QDialog>
#include <QListWidget>
#include <QVariant>
#include <QVector>

#include <functional>

class QComboBox;
class QPushButton;
class QRadioButton;

// The base of the condition-building dialogs (the company filter and the field filter): a
// frame "查询条件" where the operator picks how the next line joins the lines before it
// (并且/或者), an item (查找项目), a relation (关系) and a value (关联值); the buttons beside
// it; and the list of condition lines under "查询条件表达式".
class ConditionDialog : public QDialog
{
    Q_OBJECT
public:
    // What the operator does.
    virtual void chooseItem(int index) = 0;
    virtual void cmdNext_Click() = 0;   // 添加条件
    virtual void cmdDelete_Click() = 0; // 删除一行
    void cmdClear_Click();              // 全部清除
    virtual void cmdFind_Click() = 0;   // 确定
    virtual void cmdCancel_Click() = 0; // 关闭

public slots:
    void reject() override; // Esc does nothing: the dialog is left by its own ways out

protected:
    explicit ConditionDialog(QWidget *parent = nullptr);

    // Makes the controls. `makeValueSlot` makes the place of the value controls as a child of
    // the frame it is given; it is called where those controls come in the tab order (after
    // the relation). The buttons never take Enter, which belongs to the focused control.
    void buildConditionDialog(const std::function<QWidget *(QWidget *frame)> &makeValueSlot);

    // Places the dialog in the middle of the opener's window (nothing without an opener).
    void centreOverOpener(QWidget *opener);
    // Before a line is added: an item and a relation must be chosen. Says which is missing
    // ("查找项目不能为空", "关系不能为空") and returns false when one is.
    bool itemAndRelationChosen() const;
    // The message of a number item whose value is no number.
    static void showNotANumber(const QString &itemCaption);
    // Appends a condition line: its shown text, and what it stands for as the item's data.
    void appendConditionLine(const QString &shown, const QVariant &line);
    // What each line stands for, in list order.
    template<class Line>
    QVector<Line> conditionLines() const
    {
        QVector<Line> out;
        out.reserve(lstResult->count());
        for (int i = 0; i < lstResult->count(); ++i)
            out.append(lstResult->item(i)->data(Qt::UserRole).value<Line>());
        return out;
    }

    QRadioButton *optAnd = nullptr;
    QRadioButton *optOr = nullptr;
    QComboBox *cboItem = nullptr;
    QComboBox *cboRelation = nullptr;
    QListWidget *lstResult = nullptr;
    QPushButton *cmdNext = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdClear = nullptr;
    QPushButton *cmdFind = nullptr;
    QPushButton *cmdCancel = nullptr;
};
