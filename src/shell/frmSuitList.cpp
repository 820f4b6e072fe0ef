/*
 * Manages the account sets listed in SuitList of the configuration connection: RefreshData copies
 * every row into a QStandardItemModel shown in a single-selection table, and the three action
 * buttons work on the current row. Adding and reconfiguring open frmAddNewSuit, filled from the
 * row's cells, and always reload the list when it closes. Deleting removes the row and shifts the
 * numbers of the later sets down by one in a single transaction, reloads the list, and then, if
 * the user agrees, passes the set's connection string to dropDatabaseOf. Before anything is
 * removed there, that method checks the database is not in use and really is a data database. Each
 * action first asks readstate whether the last read succeeded, and the "..." button in the
 * connection-string column runs the same path as 配置.
 */
#include "shell/frmSuitList.h"
#include "core/Backup.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/DbCreate.h"
#include "core/Sql.h"
#include "ui/WindowHelpers.h"
#include "platform/Dialogs.h"
#include "platform/Home.h"
#include "shell/frmAddNewSuit.h"
#include "core/ErrorBox.h"
#include "ui/ReadParts.h"
#include "ui/MeasuredHeader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QApplication>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace {

// The enum order is the order of the SELECT in RefreshData, because rs.value(r, c) reads columns
// by these numbers; ColCount sizes the model and the caption table.
enum Column { ColID, ColName, ColConnect, ColConnected, ColDBName, ColDriver, ColDefault, ColAccount, ColCount };

void tellPlain(const QString &text)
{
    dialogs().message(text);
}

// Whether two connection strings reach the same database.
bool sameDatabase(const QString &a, const QString &b)
{
    // An empty string matches nothing, not even another empty one, so an unset gConnectString or a
    // blank SuitList entry never blocks a drop.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const ConnectInfo x = parseConnectString(a);
    const ConnectInfo y = parseConnectString(b);
    if (x.kind != y.kind)
        return false;
    switch (x.kind) {
    case SuitKind::File:
        // Both paths go through canonicalFile, so two spellings of the same file compare equal.
        return canonicalFile(x.path) == canonicalFile(y.path);
    case SuitKind::Server:
        // The host is compared without regard to case, while the port and the database name must
        // match exactly.
        return x.host.compare(y.host, Qt::CaseInsensitive) == 0 && x.port == y.port && x.database == y.database;
    case SuitKind::DataSource:
        return x.dsn == y.dsn;
    }
    // Reached only for a kind that none of the cases above handles.
    return false;
}

// A text cell with a small "..." button at its right edge; a click on the button calls back.
class CellButtonDelegate : public QStyledItemDelegate
{
public:
    CellButtonDelegate(std::function<void(const QModelIndex &)> onClick, QObject *parent)
        : QStyledItemDelegate(parent), m_onClick(std::move(onClick))
    {
    }

    // The button is square at the cell's height, at least 18 wide, and never wider than the cell:
    // a 200x22 cell at x=0 gives w=22 and a button from x=178 to 199, and a cell only 10 wide
    // becomes all button.
    static QRect buttonRect(const QRect &cell)
    {
        const int w = qMin(cell.width(), qMax(18, cell.height()));
        return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect button = buttonRect(option.rect);
        QStyleOptionViewItem text(option);
        // The text is clipped to end before the button, so elided text never runs under it.
        text.rect.setRight(button.left() - 1);
        QStyledItemDelegate::paint(painter, text, index);
        QStyleOptionButton b;
        b.rect = button.adjusted(1, 1, -1, -1);
        b.text = QStringLiteral("...");
        b.state = QStyle::State_Enabled | QStyle::State_Raised;
        // The button is drawn sunken only while a press on this very cell's button has not yet
        // been released.
        if (m_pressed == QPersistentModelIndex(index))
            b.state |= QStyle::State_Sunken;
        const QWidget *w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &b, painter, w);
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseButtonDblClick) {
            auto *me = static_cast<QMouseEvent *>(event);
            // Only a left-button event inside the button rectangle counts as a touch on the
            // button.
            const bool onButton = me->button() == Qt::LeftButton && buttonRect(option.rect).contains(me->position().toPoint());
            if (event->type() == QEvent::MouseButtonPress) {
                // A press remembers which cell's button was pressed, and a press anywhere else
                // forgets it.
                m_pressed = onButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
                return false; // the row still becomes the current one
            }
            if (event->type() == QEvent::MouseButtonRelease) {
                // A click needs both the press and the release on the button of the same cell;
                // dragging off it, or onto another row's button, does nothing. Returning true
                // keeps the view from handling the release as well.
                const bool click = onButton && m_pressed == QPersistentModelIndex(index);
                m_pressed = QPersistentModelIndex();
                if (click) {
                    m_onClick(index);
                    return true;
                }
            }
        }
        // Double clicks, releases away from the button and all other events are handled as for a
        // plain text cell.
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    std::function<void(const QModelIndex &)> m_onClick;
    QPersistentModelIndex m_pressed;
};

// Looks only at connections that already exist in this process, without opening any, and matches
// an open SQLite connection by canonical file path.
bool fileHeldOpen(const QString &path)
{
    const QString target = canonicalFile(path);
    for (const QString &name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen() && sqliteFileOf(db) == target)
            return true;
    }
    return false;
}

} // namespace

frmSuitList::frmSuitList(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSuitList"));
    setWindowTitle(QStringLiteral("帐套管理"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    gridList = new QTableView(this);
    useMeasuredHeaders(gridList);
    gridList->setObjectName(QStringLiteral("gridList"));
    gridList->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridList->setSelectionMode(QAbstractItemView::SingleSelection);
    gridList->verticalHeader()->setVisible(false);
    gridList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gridList->setWordWrap(false);
    gridList->setTextElideMode(Qt::ElideRight);
    m_model = new QStandardItemModel(0, ColCount, this);
    gridList->setModel(m_model);

    cmdAddNew = new QPushButton(QStringLiteral("新建"), this);
    cmdAddNew->setObjectName(QStringLiteral("cmdAddNew"));
    cmdLink = new QPushButton(QStringLiteral("配置"), this);
    cmdLink->setObjectName(QStringLiteral("cmdLink"));
    cmdDelete = new QPushButton(QStringLiteral("删除"), this);
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    cmdClose = new QPushButton(QStringLiteral("退出"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // With autoDefault off, a button that gets the focus does not become the dialog's default, so
    // Enter never runs add, configure or delete by accident.
    for (QPushButton *b : {cmdAddNew, cmdLink, cmdDelete, cmdClose})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdAddNew);
    buttons->addWidget(cmdLink);
    buttons->addWidget(cmdDelete);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(gridList, 1);
    layout->addLayout(buttons);
    setFixedSize(900, 360);

    connect(cmdAddNew, &QPushButton::clicked, this, &frmSuitList::addNew);
    connect(cmdLink, &QPushButton::clicked, this, &frmSuitList::link);
    connect(cmdDelete, &QPushButton::clicked, this, &frmSuitList::remove);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    // The button of the connection-string cell opens the same dialog as 配置, for its row.
    gridList->setItemDelegateForColumn(ColConnect, new CellButtonDelegate(
                                                       [this](const QModelIndex &index) {
                                                           // link() works on the current row, so the clicked
                                                           // row has to be made current first.
                                                           gridList->setCurrentIndex(index);
                                                           link();
                                                       },
                                                       gridList));
    installKeyHandler(this);

    // Captions and widths are set before the first fill; RefreshData only replaces rows.
    setUpColumns();
    RefreshData();
}

void frmSuitList::setUpColumns()
{
    // One caption per Column, in enum order; the array must keep exactly ColCount entries.
    static const char *captions[ColCount] = {"序号", "帐套名称", "连接串", "结果", "DBName", "Driver", "默认账套",
                                             "和账务系统挂接"};
    for (int c = 0; c < ColCount; ++c)
        m_model->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(captions[c]));
    // DBName and Driver are hidden but still filled, because link() reads them to choose the
    // dialog's page.
    gridList->setColumnHidden(ColDBName, true);
    gridList->setColumnHidden(ColDriver, true);
    gridList->setColumnWidth(ColID, 40);
    gridList->setColumnWidth(ColName, 100);
    gridList->setColumnWidth(ColConnect, 440);
    gridList->setColumnWidth(ColConnected, 53);
}

void frmSuitList::RefreshData()
{
    // Only the rows are cleared; the columns, their headers and their widths stay as they are.
    m_model->removeRows(0, m_model->rowCount());
    const RecordSet rs = RecordSet::query(configConnection(),
                                          QStringLiteral("SELECT SuitID,SuitName,ConnectString,IsConnected,DBName,Driver,"
                                                         "IsDefault,IsAccount FROM SuitList ORDER BY SuitID"));
    // A list that could not be read shows no set: 新建, 配置 and 删除 take their set and its
    // number from it, and are refused until it is read.
    if (!readstate::noteFill(m_model, rs.ok() ? QSqlError() : rs.error(), {}, [this] { RefreshData(); }))
        return;
    for (int r = 0; r < rs.count(); ++r) {
        QList<QStandardItem *> items;
        for (int c = 0; c < ColCount; ++c) {
            auto *item = new QStandardItem;
            const QVariant v = rs.value(r, c);
            // The three flag columns become check boxes, and Qt::UserRole also holds the flag as
            // the text "True" or "False".
            if (c == ColConnected || c == ColDefault || c == ColAccount) {
                item->setCheckable(true);
                item->setCheckState(flagValue(v) ? Qt::Checked : Qt::Unchecked);
                item->setData(flagValue(v) ? QStringLiteral("True") : QStringLiteral("False"), Qt::UserRole);
                // Only the two last ticks may be changed, and nothing is written back.
                item->setEditable(false);
                item->setUserTristate(false);
                if (c == ColConnected)
                    item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            } else {
                // A NULL field is shown as an empty cell.
                item->setText(v.isNull() ? QString() : v.toString());
                if (c == ColConnect)
                    item->setToolTip(item->text());
                item->setEditable(false);
            }
            items << item;
        }
        m_model->appendRow(items);
    }
    // The first row is made current, so 配置 and 删除 act on set 1 when the user has not clicked
    // anything.
    if (m_model->rowCount() > 0)
        gridList->setCurrentIndex(m_model->index(0, ColName));
}

void frmSuitList::addNew()
{
    if (!readstate::refuseAndReadAgain(this))
        return;
    frmAddNewSuit dlg(this);
    // The next number is the row count plus one, which assumes the IDs run from 1 to n with no
    // gap, as remove() keeps them: with 3 sets, the new one is set 4.
    const int next = m_model->rowCount() + 1;
    dlg.bIsAddNew = true;
    dlg.mSuitID = next;
    dlg.setWindowTitle(QStringLiteral("新建第 ") + QString::number(next) + QStringLiteral(" 套帐"));
    dlg.exec();
    // The list is reloaded after the dialog whether it saved or was cancelled.
    RefreshData();
}

void frmSuitList::link()
{
    if (!readstate::refuseAndReadAgain(this))
        return;
    if (m_model->rowCount() == 0)
        return;
    // With no current index (row -1) the first row is used.
    const int row = qMax(0, gridList->currentIndex().row());
    // Every row holds an item in every column, as RefreshData creates one per column, so item() is
    // never null here.
    auto cell = [&](int c) { return m_model->item(row, c)->text(); };
    frmAddNewSuit dlg(this);
    dlg.bIsAddNew = false;
    dlg.mSuitID = cell(ColID).toInt();
    // The title uses the row position and mSuitID uses the ID column; the two agree while the IDs
    // run from 1 to n.
    dlg.setWindowTitle(QStringLiteral("重新配置第 ") + QString::number(row + 1) + QStringLiteral(" 套帐"));
    dlg.txtSuitName->setText(cell(ColName));
    dlg.chkIsDefault->setChecked(m_model->item(row, ColDefault)->checkState() == Qt::Checked);
    const QString driver = cell(ColDriver);
    const QString dbName = cell(ColDBName);
    // The hidden Driver column picks the page: ACCESS shows the DBName column as the file name,
    // SQL fills the server fields, an empty driver means a data source, and any other value opens
    // the dialog unfilled.
    if (driver == QLatin1String("ACCESS")) {
        dlg.chooseAccess();
        dlg.txtMDBName->setPlainText(dbName);
    } else if (driver == QLatin1String("SQL")) {
        dlg.chooseSql();
        // The stored connection string holds server and database unambiguously; the name
        // column (server:database) is the fallback, cut at its last ":".
        const ConnectInfo info = parseConnectString(cell(ColConnect));
        QString server = info.server;
        QString database = info.database;
        if (info.kind != SuitKind::Server || server.isEmpty() || database.isEmpty()) {
            // Cutting at the last colon keeps a colon inside the server part: "srv:8:acct" gives
            // server "srv:8" and database "acct", while "srv" gives server "srv" and no database.
            const int at = dbName.lastIndexOf(QLatin1Char(':'));
            server = at < 0 ? dbName : dbName.left(at);
            database = at < 0 ? QString() : dbName.mid(at + 1);
        }
        dlg.txtServerName->setText(server);
        dlg.txtLoginName->setText(info.user);
        dlg.cboDBName->setEditText(database);
    } else if (driver.isEmpty()) {
        dlg.chooseDsn();
        // The data source is found by exact, case-sensitive text; if none matches, the combo keeps
        // whatever it selected on its own.
        const int at = dlg.cboDSN->findText(cell(ColConnect), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (at >= 0)
            dlg.cboDSN->setCurrentIndex(at);
    }
    dlg.exec();
    RefreshData();
}

void frmSuitList::remove()
{
    if (!readstate::refuseAndReadAgain(this))
        return;
    if (m_model->rowCount() == 0)
        return;
    const int row = qMax(0, gridList->currentIndex().row());
    // The ID and the connection string are read before the row leaves the model, since both are
    // needed after it is gone.
    const int id = m_model->item(row, ColID)->text().toInt();
    const QString connectString = m_model->item(row, ColConnect)->text();
    // The row disappears from the grid at once; the RefreshData below then rebuilds the list from
    // what is stored.
    m_model->removeRow(row);

    QSqlDatabase cfg = configConnection();
    QSqlError why;
    bool deleted = false;
    {
        // The set goes with the renumbering of those after it: no gap is ever left.
        SqlTransaction tx(cfg);
        // The UPDATE runs only if the DELETE succeeded, and finish() commits or rolls back on r:
        // deleting set 2 of 1,2,3,4 leaves 1,2,3, with the old 3 and 4 now numbered 2 and 3.
        SqlResult r = execSql(cfg, QStringLiteral("DELETE FROM SuitList WHERE SuitID=?"), {id});
        if (r)
            r = execSql(cfg, QStringLiteral("UPDATE SuitList SET SuitID=SuitID-1 WHERE SuitID>?"), {id});
        deleted = tx.finish(r, &why);
    }
    if (!deleted)
        showDbFailure(QStringLiteral("删除错误："), why);
    // The list shows what is stored now, the set deleted or not.
    setUpColumns();
    RefreshData();
    if (!deleted)
        return;

    // Dropping the database is offered only once the list entry is really gone, and the default
    // answer is No.
    if (dialogs().message(QStringLiteral("删除该帐套的数据库吗？"), {}, MsgIcon::Information, MsgButtons::YesNoDefaultNo)
        != MsgResult::Yes)
        return;
    dropDatabaseOf(connectString);
}

void frmSuitList::dropDatabaseOf(const QString &connectString)
{
    const ConnectInfo info = parseConnectString(connectString);
    // The name used in messages is the file path for a file, the database name for a server, and
    // the data source name for ODBC.
    const QString shown = info.kind == SuitKind::File ? info.path
        : info.kind == SuitKind::Server                ? info.database
                                                       : info.dsn;
    const QString inUse = QStringLiteral("不能删除数据库:") + shown + QStringLiteral("请检查是否正在使用");

    // Never the database being worked in, nor one that another account set still names.
    bool refused = sameDatabase(connectString, gConnectString);
    // Refused when the open data connection uses the same SQLite file, or the same PostgreSQL
    // database on the same host; the port is compared only when the set's string gives a positive
    // one.
    const QSqlDatabase data = dataConnection();
    if (data.isOpen() && info.kind == SuitKind::File && sqliteFileOf(data) == canonicalFile(info.path))
        refused = true;
    if (data.isOpen() && info.kind == SuitKind::Server && data.driverName() == QLatin1String("QPSQL")
        && data.databaseName() == info.database && data.hostName().compare(info.host, Qt::CaseInsensitive) == 0
        && (info.port <= 0 || data.port() == info.port))
        refused = true;
    // SuitList is read after the delete, so the set just removed is no longer in it and cannot
    // block its own database.
    const RecordSet others = RecordSet::query(configConnection(), QStringLiteral("SELECT ConnectString FROM SuitList"));
    if (!others.ok()) {
        // Whether another set still names the database is not known: nothing is dropped.
        showDbFailure(QStringLiteral("不能删除数据库："), others.error(), {});
        return;
    }
    // The loop stops at the first other set that names the same database.
    for (int r = 0; r < others.count() && !refused; ++r)
        refused = sameDatabase(connectString, others.text(r, QStringLiteral("ConnectString")));
    if (refused) {
        tellPlain(inUse);
        return;
    }

    // The program's own files are never dropped, whatever a set names.
    if (info.kind == SuitKind::File
        && (canonicalFile(info.path) == canonicalFile(homeFile(QStringLiteral("Fairdex.dat")))
            || canonicalFile(info.path) == canonicalFile(homeFile(QStringLiteral("Fairdex.cfg"))))) {
        tellPlain(QStringLiteral("不能删除数据库") + QStringLiteral("：") + shown + QStringLiteral(" 是系统自带的文件"));
        return;
    }
    // Another instance working in the file would lose it under its feet.
    if (info.kind == SuitKind::File && databaseFileInUse(info.path)) {
        tellPlain(inUse);
        return;
    }
    // It has to be reachable as an account set's database, and be one, before anything is
    // removed.
    const QString conn = uniqueConnectionName(QStringLiteral("fxSuitDrop"));
    QSqlError err;
    bool opened = openNamedConnection(conn, connectString, &err);
    bool isDataDatabase = false;
    if (opened) {
        // "WHERE 1=0" returns no rows; the query succeeds only when a Register table exists, and
        // that is what marks a data database.
        isDataDatabase =
            RecordSet::query(QSqlDatabase::database(conn, false), QStringLiteral("SELECT count(*) FROM Register WHERE 1=0")).ok();
    }
    // The test connection is dropped whether or not it opened, so it does not itself hold the file
    // that is about to be deleted.
    dropConnection(conn);
    if (!opened) {
        tellPlain(QStringLiteral("不能删除数据库") + sqlErrorText(err));
        return;
    }
    if (!isDataDatabase) {
        tellPlain(QStringLiteral("不能删除数据库") + QStringLiteral("：") + shown
              + QStringLiteral(" 不是本系统的数据库（其中没有 Register 表）"));
        return;
    }
    switch (info.kind) {
    case SuitKind::File:
        // Use is checked once more just before removing, and a failed remove is reported with the
        // same "in use" message.
        if (fileHeldOpen(info.path) || databaseFileInUse(info.path) || !QFile::remove(info.path)) {
            tellPlain(inUse);
            return;
        }
        // The leftover SQLite journal is removed if present; a failure here is ignored because the
        // database file is already gone.
        QFile::remove(info.path + QStringLiteral("-journal"));
        return;
    case SuitKind::Server: {
        QString error;
        // The server reports its own reason, which is appended to the message.
        if (!dropServerDatabase(info.server, info.database, &error, info.user))
            tellPlain(QStringLiteral("不能删除数据库") + error);
        return;
    }
    case SuitKind::DataSource:
        // The data source's database belongs to its own server; it is not dropped from here.
        tellPlain(QStringLiteral("不能删除数据库") + QStringLiteral("：ODBC数据源的数据库请在其服务器上删除"));
        return;
    }
}
