#pragma once
class QDialog;
class QListWidget;
class QPushButton;
class QWidget;

// The buttons of a condition-building dialog (the company filter and the field filter).
struct ConditionButtons
{
    QPushButton *next = nullptr;   // 添加条件
    QPushButton *remove = nullptr; // 删除一行
    QPushButton *clear = nullptr;  // 全部清除
    QPushButton *find = nullptr;   // 确定
    QPushButton *cancel = nullptr; // 关闭
};

// Lays out such a dialog: the condition frame with the buttons beside it, and the list of
// condition lines under the caption "查询条件表达式". The buttons never take Enter, which
// belongs to the focused control.
ConditionButtons layOutConditionDialog(QDialog *dialog, QWidget *frame, QListWidget *lines);
