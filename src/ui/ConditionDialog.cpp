/*
 * Builds and serves the shared body of the condition dialogs. buildConditionDialog makes the join
 * options, the item and relation combos and a value slot supplied by the caller inside one frame,
 * then adds the button column and the result list, and wires the item combo and each button to the
 * virtual handlers a subclass supplies. The helpers below check the choices, report errors through
 * msgBox and append lines whose payload rides in Qt::UserRole, where conditionLines reads it back.
 * Every control pointer stays null until buildConditionDialog has run, so it must come before any
 * other member.
 */
#include "ui/ConditionDialog.h"
#include "platform/Dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ConditionDialog::ConditionDialog(QWidget *parent) : QDialog(parent)
{
}

void ConditionDialog::buildConditionDialog(const std::function<QWidget *(QWidget *frame)> &makeValueSlot)
{
    auto *frame = new QGroupBox(QStringLiteral("查询条件"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    optAnd = new QRadioButton(QStringLiteral("并且"), frame);
    optAnd->setObjectName(QStringLiteral("optAnd"));
    // 并且 is the default join, so the first line added has a join even if the operator never
    // touches the options.
    optAnd->setChecked(true);
    optOr = new QRadioButton(QStringLiteral("或者"), frame);
    optOr->setObjectName(QStringLiteral("optOr"));
    cboItem = new QComboBox(frame);
    cboItem->setObjectName(QStringLiteral("cboItem"));
    cboRelation = new QComboBox(frame);
    cboRelation->setObjectName(QStringLiteral("cboRelation"));
    // Called after both combos exist and before anything else is made, so the value controls
    // follow the relation in creation order, which sets the default tab chain.
    QWidget *slot = makeValueSlot(frame);

    auto *grid = new QGridLayout(frame);
    auto *opts = new QHBoxLayout;
    opts->addWidget(optAnd);
    opts->addWidget(optOr);
    opts->addStretch();
    // The join options span both grid columns of row 0, above the label and control pairs.
    grid->addLayout(opts, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("查找项目"), frame), 1, 0);
    grid->addWidget(cboItem, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("关系"), frame), 2, 0);
    grid->addWidget(cboRelation, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("关联值"), frame), 3, 0);
    grid->addWidget(slot, 3, 1);

    lstResult = new QListWidget(this);
    lstResult->setObjectName(QStringLiteral("lstResult"));

    auto makeButton = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // Both flags are cleared because QDialog makes its push buttons auto-default unless told
        // otherwise.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    cmdNext = makeButton("cmdNext", QStringLiteral("添加条件"));
    cmdDelete = makeButton("cmdDelete", QStringLiteral("删除一行"));
    cmdClear = makeButton("cmdClear", QStringLiteral("全部清除"));
    cmdFind = makeButton("cmdFind", QStringLiteral("确定"));
    cmdCancel = makeButton("cmdCancel", QStringLiteral("关闭"));

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdNext);
    buttons->addWidget(cmdDelete);
    buttons->addWidget(cmdClear);
    buttons->addStretch();
    buttons->addWidget(cmdFind);
    buttons->addWidget(cmdCancel);
    auto *top = new QHBoxLayout;
    // Stretch 1 gives the frame all the width the button column does not need.
    top->addWidget(frame, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("查询条件表达式"), this));
    layout->addWidget(lstResult, 1);

    // activated fires only on a user's choice, so filling or resetting cboItem from code does not
    // run chooseItem.
    connect(cboItem, &QComboBox::activated, this, [this](int index) { chooseItem(index); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    connect(cmdFind, &QPushButton::clicked, this, [this] { cmdFind_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

void ConditionDialog::cmdClear_Click()
{
    // Only the list is emptied; the combos, the value controls and the join options keep their
    // state.
    lstResult->clear();
}

// QDialog's title-bar close also goes through reject, so it does nothing either; only the handlers
// such as cmdCancel_Click end the dialog.
void ConditionDialog::reject()
{
}

void ConditionDialog::centreOverOpener(QWidget *opener)
{
    if (!opener)
        return;
    const QRect r = opener->window()->frameGeometry();
    // Uses the dialog's current size, so the dialog should be sized first; e.g. an opener frame
    // centred at (640, 400) and a 400×300 dialog put the top-left at (440, 250).
    move(r.center() - QPoint(width() / 2, height() / 2));
}

bool ConditionDialog::itemAndRelationChosen() const
{
    // currentIndex is -1 when a combo is empty or has no choice; the item is checked first, so
    // only one warning shows when both are missing.
    if (cboItem->currentIndex() < 0) {
        msgBox(QStringLiteral("查找项目不能为空"), QStringLiteral("错误"), MsgIcon::Warning);
        return false;
    }
    if (cboRelation->currentIndex() < 0) {
        msgBox(QStringLiteral("关系不能为空"), QStringLiteral("错误"), MsgIcon::Warning);
        return false;
    }
    return true;
}

void ConditionDialog::showNotANumber(const QString &itemCaption)
{
    msgBox(itemCaption + QStringLiteral(" 数据类型不正确，应该为数字"), QStringLiteral("错误"), MsgIcon::Warning);
}

void ConditionDialog::appendConditionLine(const QString &shown, const QVariant &line)
{
    auto *entry = new QListWidgetItem(shown);
    // conditionLines<Line> reads this value back with value<Line>(), so it must hold that same
    // Line type or a default Line comes back.
    entry->setData(Qt::UserRole, line);
    lstResult->addItem(entry);
}
