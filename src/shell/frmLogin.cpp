#include "shell/frmLogin.h"
#include "core/RightsCatalogue.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "ui/FieldBinding.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "core/Password.h"
#include "core/Pictures.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "ui/WindowHelpers.h"
#include "ui/WindowHost.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "shell/MainWindowApi.h"
#include "ui/MeasuredHeader.h"
#include "ui/ReadParts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
int gFailCount = 0;

// The fair list drops down as a small table of code and name, with grid lines.
void makeFairCombo(QComboBox *combo)
{
    auto *view = new QTableView(combo);
    useMeasuredHeaders(view);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setShowGrid(true);
    setCodeNameColumns(combo, view);
}

void fillFairCombo(QComboBox *combo, const RecordSet &rs)
{
    QVector<QPair<QString, QString>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r)
        rows.append({GridModel::displayText(rs.value(r, 0)), GridModel::displayText(rs.value(r, 1))});
    fillCodeNameColumns(combo, rows);
    auto *view = qobject_cast<QTableView *>(combo->view());
    view->resizeColumnToContents(0);
    view->setMinimumWidth(view->horizontalHeader()->length() + view->frameWidth() * 2 + 24);
}
} // namespace

// Why the chosen account set could not be opened or read. The words of a busy or lost failure
// are those every window uses; the set was never the session's, so nothing was reconnected.
static QString setFailureText(const QSqlError &error)
{
    QString detail = error.databaseText().trimmed();
    if (detail.isEmpty())
        detail = error.driverText().trimmed();
    switch (dbFailureKind(error)) {
    case DbFailureKind::Busy:
        // The set is fine, only in use: nothing to repair, 确定 again a little later.
        return busyFailureText();
    case DbFailureKind::Lost:
        return QStringLiteral("无法打开账套：") + lostFailureText() + detail;
    case DbFailureKind::Other:
        break;
    }
    return QStringLiteral("无法打开账套：") + detail;
}

int frmLogin::failCount()
{
    return gFailCount;
}

void frmLogin::resetFailCount()
{
    gFailCount = 0;
}

frmLogin::frmLogin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("系统登录"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_conn = uniqueConnectionName(QStringLiteral("frmLogin"));

    cboSuit = new QComboBox(this);
    cboSuit->setObjectName(QStringLiteral("cboSuit"));
    CboOperatorID = new QComboBox(this);
    CboOperatorID->setObjectName(QStringLiteral("CboOperatorID"));
    TxtPassword = new QLineEdit(this);
    TxtPassword->setObjectName(QStringLiteral("TxtPassword"));
    TxtPassword->setEchoMode(QLineEdit::Password);
    TxtPassword->setMaxLength(10);
    // The business date every new record takes: always a date, the one typed.
    dateLogin = new NullableDateEdit(this);
    dateLogin->setObjectName(QStringLiteral("dateLogin"));
    dateLogin->setAllowsEmpty(false);
    cboFair = new QComboBox(this);
    cboFair->setObjectName(QStringLiteral("cboFair"));
    makeFairCombo(cboFair);
    CmdOK = new QPushButton(QStringLiteral("确定"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("取消"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("选择账套:"), cboSuit);
    form->addRow(QStringLiteral("用户名称:"), CboOperatorID);
    form->addRow(QStringLiteral("用户密码:"), TxtPassword);
    form->addRow(QStringLiteral("登录日期:"), dateLogin);
    form->addRow(QStringLiteral("登录展会:"), cboFair);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(CmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    cboSuit->setMinimumWidth(220);

    connect(CmdOK, &QPushButton::clicked, this, &frmLogin::cmdOk_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cboSuit, &QComboBox::activated, this, &frmLogin::chooseSuit);

    // The dialog sees key presses before its controls.
    for (QWidget *w : findChildren<QWidget *>())
        if (w->window() == this) // not the fair list's popup, where Enter picks a row
            w->installEventFilter(this);

    loadLists();
}

frmLogin::~frmLogin()
{
    dropConnection(m_conn);
}

bool frmLogin::eventFilter(QObject *watched, QEvent *event)
{
    // The fair list drops down as soon as the box is entered from the keyboard.
    if (watched == cboFair && event->type() == QEvent::FocusIn && cboFair->count() > 0) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            QTimer::singleShot(0, cboFair, [this] {
                if (cboFair->hasFocus())
                    cboFair->showPopup();
            });
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            CmdOK->click();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            CmdCancel->click();
            return true;
        }
        if (HandleFormKey(this, key))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

QSqlDatabase frmLogin::listConnection() const
{
    // Until an account set is chosen, the lists come from wherever the shared connection is.
    if (m_ownOpen)
        return QSqlDatabase::database(m_conn, false);
    return dataConnection();
}

void frmLogin::loadLists()
{
    dateLogin->setValue(Clock::today());
    readSuits();
}

void frmLogin::readSuits()
{
    cboSuit->clear();
    const RecordSet suits = RecordSet::query(configConnection(),
                                             QStringLiteral("SELECT SuitName,Driver,ConnectString,IsDefault FROM SuitList"));
    if (!readstate::noteFill(cboSuit, suits.ok() ? QSqlError() : suits.error(), {}, [this] { readSuits(); }))
        return;
    if (suits.isEmpty()) {
        msgBox(QStringLiteral("请设置账套！"), QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }
    int chosen = -1;
    for (int r = 0; r < suits.count(); ++r) {
        // The item shows the name and the kind ("演示;SQL"); its parts travel with it as data.
        const QString name = suits.text(r, QStringLiteral("SuitName"));
        const QString driver = suits.text(r, QStringLiteral("Driver"));
        cboSuit->addItem(name + QLatin1Char(';') + driver,
                         QStringList{name, driver, suits.text(r, QStringLiteral("ConnectString")).trimmed()});
        if (chosen < 0 && flagValue(suits.value(r, QStringLiteral("IsDefault"))))
            chosen = r;
    }
    cboSuit->setCurrentIndex(chosen);
    if (chosen >= 0)
        chooseSuit(chosen);
    else
        readOperatorsAndFairs();
}

void frmLogin::readOperatorsAndFairs()
{
    // Nothing of an earlier account set, or of a failed read, stays to be chosen.
    CboOperatorID->clear();
    fillCodeNameColumns(cboFair, {});
    const QSqlDatabase db = listConnection();
    if (!m_ownOpen && !db.isOpen()) {
        // No account set chosen and none in use: nothing to offer yet, and nothing failed.
        noteLists(QSqlError());
        return;
    }
    QSqlError failure;
    const RecordSet ops = RecordSet::query(
        db, QStringLiteral("SELECT OperatorID,OperatorName FROM Operator ORDER BY OperatorID"));
    const RecordSet fairs = ops.ok() ? RecordSet::query(db, QStringLiteral("SELECT fairid,fairname FROM fairinfo")) : RecordSet();
    if (!ops.ok())
        failure = ops.error();
    else if (!fairs.ok())
        failure = fairs.error();
    noteLists(failure);
    if (failure.isValid())
        return;
    for (int r = 0; r < ops.count(); ++r)
        CboOperatorID->addItem(ops.text(r, QStringLiteral("OperatorName")).left(30),
                               ops.text(r, QStringLiteral("OperatorID")).trimmed());
    CboOperatorID->setCurrentIndex(-1);
    fillFairCombo(cboFair, fairs);
}

void frmLogin::noteLists(const QSqlError &failure)
{
    // The two lists are read together: both are read again, from the account set chosen now.
    readstate::mark(cboFair, !failure.isValid());
    readstate::noteFill(CboOperatorID, failure, {}, [this] {
        if (cboSuit->currentIndex() >= 0)
            chooseSuit(cboSuit->currentIndex());
        else
            readOperatorsAndFairs();
    });
}

void frmLogin::chooseSuit(int index)
{
    if (index < 0)
        return;
    const QStringList parts = cboSuit->itemData(index).toStringList();
    m_suitName = parts.value(0);
    m_suitConnect = parts.value(2);
    QSqlError error;
    m_ownOpen = openNamedConnection(m_conn, m_suitConnect, &error);
    if (!m_ownOpen) {
        // An account set that cannot be opened leaves nobody to choose; its lists are read
        // again, the set opened again first, when 确定 is pressed.
        m_ownOpen = true; // keep reading from the (closed) own connection, not the old one
        CboOperatorID->clear();
        fillCodeNameColumns(cboFair, {});
        if (!error.isValid())
            error = notOpenFailure();
        if (dbaction::tellOnce(error))
            msgBox(setFailureText(error), QStringLiteral("系统登录"), MsgIcon::Warning);
        readstate::mark(cboFair, false);
        readstate::mark(CboOperatorID, false);
        readstate::setReadAgain(CboOperatorID, [this] { chooseSuit(cboSuit->currentIndex()); });
        return;
    }
    readOperatorsAndFairs();
}

void frmLogin::cmdOk_Click()
{
    // A list that could not be read offers no choice to take.
    if (!readstate::refuseAndReadAgain(this))
        return;
    const QString operatorId = CboOperatorID->currentIndex() >= 0 ? CboOperatorID->currentData().toString() : QString();
    if (operatorId.isEmpty())
        msgBox(QStringLiteral("请选择一个用户！"), QStringLiteral("提示"), MsgIcon::Warning);
    if (cboFair->count() > 0 && comboCode(cboFair).isEmpty()) {
        msgBox(QStringLiteral("必须登录到一个展会！ "), QStringLiteral("提示 "), MsgIcon::Warning);
        return;
    }
    if (operatorId.isEmpty())
        return;
    // The business date as the box shows it: a text that is no date signs no one in.
    QDate loginDate;
    if (!dateLogin->take(&loginDate))
        return;

    // The operator's row (password, rights, mark) and the organisation's details are read from
    // the chosen set before anything changes: a sign-in never goes on without them.
    const QSqlDatabase db = listConnection();
    const RecordSet op = RecordSet::query(db, QStringLiteral("SELECT * FROM Operator WHERE OperatorID = ?"), {operatorId});
    const RecordSet reg = op.ok() ? RecordSet::query(db, QStringLiteral("SELECT companyName, bank, account FROM Register")) : RecordSet();
    if (!op.ok() || !reg.ok()) {
        // The set is busy or out of reach: no password was compared, none was wrong.
        msgBox(setFailureText(op.ok() ? reg.error() : op.error()), QStringLiteral("系统登录"), MsgIcon::Warning);
        return;
    }
    const bool right = !op.isEmpty() && verifyPassword(TxtPassword->text(), op.value(0, QStringLiteral("Password")));
    if (!right) {
        ++gFailCount;
        if (gFailCount < 3) {
            msgBox(QStringLiteral("无效的密码，请您重新录入!"), QStringLiteral("发生错误"), MsgIcon::Warning);
            TxtPassword->setFocus();
            TxtPassword->selectAll();
        } else {
            msgBox(QStringLiteral("您已经三次登录失败!"), QStringLiteral("系统登录"), MsgIcon::Warning);
            reject();
        }
        return;
    }
    if (signIn(operatorId, CboOperatorID->currentText().trimmed(), loginDate, op, reg))
        accept();
}

bool frmLogin::signIn(const QString &operatorId, const QString &operatorName, const QDate &loginDate, const RecordSet &op,
                     const RecordSet &reg)
{
    // The windows close first, while the old account set is still connected and its operator
    // and fair are still the session's: what a window stores as it closes (its open grid rows)
    // belongs to that set. A window that will not close keeps the whole session as it is; it
    // has said why itself.
    if (WindowHost *host = windowHost())
        if (!host->closeAllChildren())
            return false;
    // Only now does the shared connection move to the chosen account set; when it cannot, the
    // old set stays connected, with its operator and fair.
    if (m_ownOpen) {
        QSqlError error;
        if (!replaceDataConnection(m_suitConnect, &error)) {
            msgBox(setFailureText(error), QStringLiteral("系统登录"), MsgIcon::Warning);
            return false;
        }
    }
    const QSqlDatabase db = dataConnection();
    gOperatorID = operatorId;
    gOperatorName = operatorName;
    gLoginDate = loginDate;

    const bool rowOk = !op.isEmpty();
    sessionop::signedIn(op);
    gIsDirector = rowOk && flagValue(op.value(0, QStringLiteral("Isdirector")));

    MainWindowApi *api = mainWindowApi();
    if (api) {
        for (const QString &menu : api->rightsMenuNames()) {
            bool on;
            const RightEntry *right = RightsCatalogue::find(menu);
            if (gIsDirector || (right && right->alwaysOn))
                on = true;
            else // a column that is missing, Null or unreadable grants nothing
                on = rowOk && op.column(menu) >= 0 && flagValue(op.value(0, menu));
            api->setMenuEnabled(menu, on);
        }
        api->setStatusPanel(1, QStringLiteral("登录人：") + gOperatorName);
    }

    gFairID = comboCode(cboFair);
    gFairName = gFairID.isEmpty() ? QString() : cboFair->currentText();
    DisplayMark();

    gCompanyName = reg.isEmpty() ? QString() : reg.text(0, QStringLiteral("companyName"));
    gBankName = reg.isEmpty() ? QString() : reg.text(0, QStringLiteral("bank"));
    gBankAccount = reg.isEmpty() ? QString() : reg.text(0, QStringLiteral("account"));

    if (m_ownOpen && !m_suitName.isEmpty()) {
        const QSqlDatabase cfg = configConnection();
        execSql(cfg, QStringLiteral("UPDATE SuitList SET IsConnected=0"));
        execSql(cfg, QStringLiteral("UPDATE SuitList SET IsConnected=1 WHERE SuitName = ?"), {m_suitName});
        const RecordSet cs = RecordSet::query(cfg, QStringLiteral("SELECT ConnectString FROM SuitList WHERE SuitName = ?"),
                                              {m_suitName});
        if (cs.ok() && !cs.isEmpty())
            gConnectString = cs.text(0, QStringLiteral("ConnectString"));
    }
    if (api)
        api->setStatusPanel(2, gFairID + QStringLiteral("-") + gFairName);
    prepareDataConnection(db);
    return true;
}

void frmLogin::DisplayMark()
{
    MainWindowApi *api = mainWindowApi();
    if (!api)
        return;
    // The logo is loaded from the stored bytes in memory: the program's folder is often not
    // writable, and a scratch file there would be shared by every user of the machine.
    // Without a fair or a logo the main window shows no picture.
    QPixmap pix;
    if (!gFairID.isEmpty())
        pix = pictureFromBytes(loadBlob({QStringLiteral("FairInfo"), QStringLiteral("FairID"), gFairID,
                                         QStringLiteral("FairMark")}));
    api->setLogo(pix);
}
