/*
 * Dialog for adding or editing an account set: a name, a default flag and one of three connection
 * kinds, namely a local database file, a database on a server, or an existing ODBC data source.
 * Radio buttons pick the kind, and enableKind enables only that kind's controls. Selecting a file
 * may create it from a template, and leaving the server or login box lists the server's databases.
 * confirm validates the input, may create a missing server database from a script, and writes the
 * SuitList row in one transaction, inserting or updating by bIsAddNew for mSuitID.
 */
#include "shell/frmAddNewSuit.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbCreate.h"
#include "core/ErrorBox.h"
#include "core/Sql.h"
#include "ui/WindowHelpers.h"
#include "platform/Dialogs.h"
#include "platform/Home.h"
#include "platform/OdbcSources.h"
#include "platform/ServerLogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the same widget, so each control is created, named and stored
// in one expression.
template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Shows the text through the shared message dialog, passing only the text.
void plain(const QString &text)
{
    dialogs().message(text);
}

} // namespace

frmAddNewSuit::frmAddNewSuit(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddNewSuit"));
    setWindowTitle(QStringLiteral("新建帐套"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto *lblSuitName = named(new QLabel(QStringLiteral("帐套名称："), this), "lblSuitName");
    txtSuitName = named(new QLineEdit(this), "txtSuitName");
    // Names longer than 20 characters cannot be typed.
    txtSuitName->setMaxLength(20);
    lblSuitName->setBuddy(txtSuitName);

    chkIsDefault = named(new QCheckBox(QStringLiteral("默认账套"), this), "chkIsDefault");
    // New sets start marked as default; unchecking the box saves IsDefault 0 and leaves the other
    // sets' flags alone.
    chkIsDefault->setChecked(true);
    chkIsDefault->setStyleSheet(QStringLiteral("color: blue"));
    auto *frameDefault = named(new QGroupBox(this), "FrameDefault");
    auto *defaultLayout = new QHBoxLayout(frameDefault);
    defaultLayout->addWidget(chkIsDefault);

    OptAccess = named(new QRadioButton(QStringLiteral("SQLite 数据库文件"), this), "OptAccess");
    FrameAccess = named(new QGroupBox(this), "FrameAccess");
    lblMDBName = named(new QLabel(QStringLiteral("数据库文件："), FrameAccess), "lblMDBName");
    txtMDBName = named(new QPlainTextEdit(FrameAccess), "txtMDBName");
    // The path is filled by selectFile rather than typed.
    txtMDBName->setReadOnly(true);
    txtMDBName->setFixedHeight(48);
    // Tab moves to the next control instead of inserting a tab character.
    txtMDBName->setTabChangesFocus(true);
    cmdSelectMDB = named(new QPushButton(QStringLiteral("选取(&S)"), FrameAccess), "cmdSelectMDB");
    auto *fileLayout = new QGridLayout(FrameAccess);
    fileLayout->addWidget(lblMDBName, 0, 0, Qt::AlignTop);
    fileLayout->addWidget(txtMDBName, 0, 1);
    fileLayout->addWidget(cmdSelectMDB, 0, 2, Qt::AlignTop);

    OptSQL = named(new QRadioButton(QStringLiteral("PostgreSQL 服务器"), this), "OptSQL");
    lblServerName = named(new QLabel(QStringLiteral("服务器名称："), this), "lblServerName");
    txtServerName = named(new QLineEdit(this), "txtServerName");
    lblLoginName = named(new QLabel(QStringLiteral("登录名："), this), "lblLoginName");
    txtLoginName = named(new QLineEdit(this), "txtLoginName");
    // Left empty, the login is the client library's default, shown greyed.
    txtLoginName->setPlaceholderText(ServerLogin::userName());
    lblLoginName->setBuddy(txtLoginName);
    lblDBName = named(new QLabel(QStringLiteral("数据库名称："), this), "lblDBName");
    cboDBName = named(new QComboBox(this), "cboDBName");
    cboDBName->setEditable(true);
    // Typed database names stay in the edit text and are not added to the list, so confirm can
    // tell a listed database from one it must create.
    cboDBName->setInsertPolicy(QComboBox::NoInsert);

    OptDSN = named(new QRadioButton(QStringLiteral("指定到已有的ODBC数据源"), this), "OptDSN");
    lblDSN = named(new QLabel(QStringLiteral("数据源名称："), this), "lblDSN");
    cboDSN = named(new QComboBox(this), "cboDSN");

    cmdOk = named(new QPushButton(QStringLiteral("确定"), this), "cmdOk");
    cmdCancel = named(new QPushButton(QStringLiteral("取消"), this), "cmdCancel");
    // Neither button becomes the default when it takes the focus.
    cmdOk->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(lblSuitName);
    top->addWidget(txtSuitName, 1);
    top->addSpacing(16);
    top->addWidget(frameDefault);

    auto *server = new QGridLayout;
    // Indented 24 pixels so the server fields sit under their radio button.
    server->setContentsMargins(24, 0, 0, 0);
    server->addWidget(lblServerName, 0, 0);
    server->addWidget(txtServerName, 0, 1);
    server->addWidget(lblLoginName, 1, 0);
    server->addWidget(txtLoginName, 1, 1);
    server->addWidget(lblDBName, 2, 0);
    server->addWidget(cboDBName, 2, 1);

    auto *dsn = new QGridLayout;
    dsn->setContentsMargins(24, 0, 0, 0);
    dsn->addWidget(lblDSN, 0, 0);
    dsn->addWidget(cboDSN, 0, 1);
    dsn->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(OptAccess);
    layout->addWidget(FrameAccess);
    layout->addWidget(OptSQL);
    layout->addLayout(server);
    layout->addWidget(OptDSN);
    layout->addLayout(dsn);
    layout->addLayout(buttons);
    setMinimumWidth(520);
    // The dialog takes its layout's size and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OptAccess, &QRadioButton::clicked, this, &frmAddNewSuit::chooseAccess);
    connect(OptSQL, &QRadioButton::clicked, this, &frmAddNewSuit::chooseSql);
    connect(OptDSN, &QRadioButton::clicked, this, &frmAddNewSuit::chooseDsn);
    connect(cmdSelectMDB, &QPushButton::clicked, this, &frmAddNewSuit::selectFile);
    connect(cmdOk, &QPushButton::clicked, this, &frmAddNewSuit::confirm);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both boxes send their focus changes to eventFilter, which lists the server's databases.
    txtServerName->installEventFilter(this);
    txtLoginName->installEventFilter(this);
    installKeyHandler(this);

    // Starts with the file kind chosen and the other kinds' controls disabled. The three radio
    // buttons share this parent, so they are auto-exclusive and checking one clears the others.
    chooseAccess();
    // Fills the data-source list while the dialog is being built, so an enumeration error box can
    // appear before the dialog opens.
    GetDSNsAndDrivers();
}

bool frmAddNewSuit::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the box for another control lists the server's databases; a switch to another
    // application or a context menu is no leaving.
    // Going on from the server to its login name waits for the name.
    if ((watched == txtServerName || watched == txtLoginName) && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
            && !(watched == txtServerName && QApplication::focusWidget() == txtLoginName))
            listDatabases();
    }
    // The event is not consumed, so the boxes still handle their own focus loss.
    return QDialog::eventFilter(watched, event);
}

// Each choose slot checks its own button, so it can also be called directly, as the constructor
// does, and then refreshes which controls are enabled.
void frmAddNewSuit::chooseAccess()
{
    OptAccess->setChecked(true);
    enableKind();
}

void frmAddNewSuit::chooseSql()
{
    OptSQL->setChecked(true);
    enableKind();
}

void frmAddNewSuit::chooseDsn()
{
    OptDSN->setChecked(true);
    enableKind();
}

// Enables the controls of the checked kind and disables the rest; the radio buttons stay enabled,
// so the kind can always be changed.
void frmAddNewSuit::enableKind()
{
    const bool file = OptAccess->isChecked();
    const bool sql = OptSQL->isChecked();
    const bool dsn = OptDSN->isChecked();
    FrameAccess->setEnabled(file);
    for (QWidget *w : {static_cast<QWidget *>(lblServerName), static_cast<QWidget *>(txtServerName),
                       static_cast<QWidget *>(lblLoginName), static_cast<QWidget *>(txtLoginName),
                       static_cast<QWidget *>(lblDBName), static_cast<QWidget *>(cboDBName)})
        w->setEnabled(sql);
    lblDSN->setEnabled(dsn);
    cboDSN->setEnabled(dsn);
}

void frmAddNewSuit::GetDSNsAndDrivers()
{
    cboDSN->clear();
    QString error;
    // Any names returned are kept even when an error is reported.
    cboDSN->addItems(odbcDataSourceNames(nullptr, &error));
    if (!error.isEmpty())
        showErrorBox(QStringLiteral("0"), QStringLiteral("114"), error);
    // An empty list leaves no data source selected, and confirm then asks for one.
    if (cboDSN->count() > 0)
        cboDSN->setCurrentIndex(0);
}

void frmAddNewSuit::selectFile()
{
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString title = QStringLiteral("请选择一个数据库文件");
    // A typed name that does not exist is offered for creation; an existing file is used
    // as it is, so choosing one asks nothing.
    QString path = dialogs().saveFileNameNoPrompt(title, start, QStringLiteral("SQLite 数据库 (*.dat *.db)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".dat");
    path = QFileInfo(path).absoluteFilePath();
    // The path is a part of the stored connection string, whose parts end at ";".
    if (path.contains(QLatin1Char(';'))) {
        plain(QStringLiteral("数据库文件路径中不能有“;”！"));
        return;
    }
    const bool exists = QFileInfo::exists(path);
    if (!exists
        && dialogs().message(QDir::toNativeSeparators(path) + QStringLiteral("\n该文件不存在。\n要创建该文件吗？"), title,
                             MsgIcon::Warning, MsgButtons::YesNo)
            != MsgResult::Yes)
        return;
    // The path is shown as soon as the user agrees, before the template copy below is attempted.
    txtMDBName->setPlainText(path);
    if (exists)
        return;
    // A new file is a copy of the template database in the program's home folder; QFile::copy does
    // not overwrite, so a target that already exists also counts as a failure.
    const QString templ = homeFile(QStringLiteral("Fairdex.dat"));
    if (!QFileInfo(templ).isFile() || !QFile::copy(templ, path)) {
        plain(QStringLiteral("数据库建立失败！请检查系统数据文件：") + templ + QStringLiteral(" 是否存在并未被破坏！"));
        return;
    }
    // The new database holds data: readable by its owner only.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
        showErrorBox(QStringLiteral("0"), QStringLiteral("115"), QStringLiteral("不能设置文件权限：") + path);
}

// Returns true only when the list was filled from the server. The list is cleared first, so every
// failure leaves it empty; an empty server name returns without a message.
bool frmAddNewSuit::fillDatabaseList()
{
    cboDBName->clear();
    const QString server = txtServerName->text().trimmed();
    if (server.isEmpty())
        return false;
    if (!isValidServerName(server)) {
        plain(QStringLiteral("错误：") + QStringLiteral("服务器名称中不能有“;”或“=”"));
        return false;
    }
    // An empty login name passes the check and is handed on as empty; listServerDatabases can
    // replace it through the pointer.
    QString user = txtLoginName->text().trimmed();
    if (!isValidLoginName(user)) {
        plain(QStringLiteral("错误：") + QStringLiteral("登录名中不能有“;”或“=”"));
        return false;
    }
    QStringList names;
    QString error;
    if (!listServerDatabases(server, &names, &error, &user)) {
        plain(QStringLiteral("错误：") + error);
        return false;
    }
    // The password prompt may have taken another login name.
    if (user != txtLoginName->text().trimmed())
        txtLoginName->setText(user);
    cboDBName->addItems(names);
    return true;
}

// Clearing an editable combo box also clears its edit text, so the typed database name is saved
// and put back whatever the listing did.
void frmAddNewSuit::listDatabases()
{
    const QString keep = cboDBName->currentText();
    fillDatabaseList();
    cboDBName->setEditText(keep);
}

// Checks the name, then duplicates, then the chosen kind's inputs; the first failure shows a
// message and returns with nothing stored.
void frmAddNewSuit::confirm()
{
    const QString name = txtSuitName->text();
    if (name.isEmpty()) {
        plain(QStringLiteral("请输入帐套名称"));
        return;
    }
    QSqlDatabase cfg = configConnection();
    // The name is compared as it is, not as a pattern.
    const RecordSet same = RecordSet::query(cfg, QStringLiteral("SELECT SuitID FROM SuitList WHERE lower(SuitName) = lower(?)"),
                                            {name});
    if (!same.ok()) {
        // Whether the name is taken is not known: nothing is stored.
        showDbFailure(QStringLiteral("保存失败："), same.error());
        return;
    }
    // Rows carrying this dialog's own mSuitID are the set being edited. Example: renaming set 3
    // from Expo to EXPO finds only set 3 and passes, but another set named expo stops the save.
    for (int r = 0; r < same.count(); ++r)
        if (same.value(r, 0).toInt() != mSuitID) {
            plain(QStringLiteral("帐套名称重复！请用其他名称"));
            return;
        }

    // The data-source kind stores empty texts, not Nulls, in DBName and Driver.
    QString connectString, dbName = QLatin1String(""), driver = QLatin1String("");
    if (OptAccess->isChecked()) {
        const QString path = txtMDBName->toPlainText();
        if (path.isEmpty()) {
            plain(QStringLiteral("请选取或新建数据库！"));
            return;
        }
        connectString = fileConnectString(path);
        dbName = path;
        driver = QStringLiteral("ACCESS");
    } else if (OptSQL->isChecked()) {
        const QString server = txtServerName->text().trimmed();
        if (server.isEmpty()) {
            plain(QStringLiteral("输入SQL服务器名称！"));
            return;
        }
        // With an empty list, one listing is tried before giving up, and the typed name is kept; a
        // server that lists nothing is reported as invalid.
        if (cboDBName->count() == 0) {
            const QString keep = cboDBName->currentText();
            fillDatabaseList();
            cboDBName->setEditText(keep);
            if (cboDBName->count() == 0) {
                plain(QStringLiteral("SQL服务器名称无效！"));
                return;
            }
        }
        const QString database = cboDBName->currentText();
        if (database.isEmpty()) {
            plain(QStringLiteral("输入或选择数据库名称！"));
            return;
        }
        const QString user = txtLoginName->text().trimmed();
        if (!isValidLoginName(user)) {
            plain(QStringLiteral("错误：") + QStringLiteral("登录名中不能有“;”或“=”"));
            return;
        }
        // A name absent from the list, compared exactly and case-sensitively, is created on the
        // server from the home folder's SQL script before the set is saved. Example: Fair is
        // created when the list holds only fair.
        if (cboDBName->findText(database, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0
            && !CreateSqlDatabase(server, database, homeFile(QStringLiteral("Fairdex.SQL")), user)) {
            plain(QStringLiteral("数据库建立失败！"));
            return;
        }
        connectString = serverConnectString(server, user, gWorkstation, database);
        // Example: server db1 and database expo give DBName db1:expo and Driver SQL.
        dbName = server + QLatin1Char(':') + database;
        driver = QStringLiteral("SQL");
    } else {
        if (cboDSN->currentText().isEmpty()) {
            plain(QStringLiteral("请选择数据源名称！"));
            return;
        }
        // The data-source kind stores just the source name as its connection string.
        connectString = cboDSN->currentText();
    }

    const bool isDefault = chkIsDefault->isChecked();
    // One transaction, so a failed save does not leave the list without its default.
    SqlTransaction tx(cfg);
    if (!tx.isOpen()) {
        plain(QStringLiteral("保存失败：") + sqlErrorText(tx.error()));
        return;
    }
    // Every set's default flag is cleared first, so after a commit this set is the only default
    // one.
    if (isDefault) {
        const SqlResult clear = execSql(cfg, QStringLiteral("UPDATE SuitList SET IsDefault=0"));
        if (!clear) {
            plain(QStringLiteral("保存失败：") + clear.errorText());
            return;
        }
    }
    // bIsAddNew chooses between inserting a new row with mSuitID and updating the existing row
    // with mSuitID; a failed write is rolled back before the message.
    const SqlResult saved = bIsAddNew
        ? execSql(cfg,
                  QStringLiteral("INSERT INTO SuitList(SuitID,SuitName,ConnectString,DBName,Driver,IsDefault) "
                                 "VALUES(?,?,?,?,?,?)"),
                  {mSuitID, name, connectString, dbName, driver, isDefault ? 1 : 0})
        : execSql(cfg,
                  QStringLiteral("UPDATE SuitList SET SuitName=?,ConnectString=?,DBName=?,Driver=?,IsDefault=? "
                                 "WHERE SuitID=?"),
                  {name, connectString, dbName, driver, isDefault ? 1 : 0, mSuitID});
    if (!saved) {
        tx.rollback();
        plain(QStringLiteral("保存失败：") + saved.errorText());
        return;
    }
    if (!tx.commit()) {
        plain(QStringLiteral("保存失败：") + sqlErrorText(tx.error()));
        return;
    }
    // The dialog is accepted only after a successful commit; any failure above leaves it open for
    // another try.
    accept();
}
