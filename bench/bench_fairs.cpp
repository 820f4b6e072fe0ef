// Times the operations on a fair's resources that users wait on, each beside raw prepared
// INSERTs of the same rows in one transaction on the same connection: making 10,000 resources
// through the batch dialog, and copying 10,000 resources into an empty fair and again with
// automatic numbering (through the copy dialog).
#include "Bench.h"
#include "BenchData.h"
#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "core/BaseMdl.h"
#include "fairs/frmActiveResource.h"
#include "fairs/frmBatch.h"
#include "fairs/frmFairModule.h"
#include "ui/frmProcess.h"
#include "ui/Lists.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <cstdio>

namespace {

constexpr int kResources = 10000;

QString code(int i)
{
    return QStringLiteral("R%1").arg(i, 6, 10, QLatin1Char('0'));
}

bool seed()
{
    const QSqlDatabase db = dataConnection();
    bool ok = execSql(db, QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', 'a'), ('0002', 'b'), ('0003', 'c')")).ok
        && execSql(db, QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位')")).ok
        && execSql(db, QStringLiteral("INSERT INTO Resource (ActiveClassID, FieldCode, FieldName, DataType, MaxLength, AllowNull) "
                                      "VALUES ('01', '0001', '展馆号', '字符', 10, TRUE), ('01', '0002', '面积', '数字', 0, TRUE)"))
               .ok
        && GeneratedTables::generate(db, GeneratedTables::Kind::Resource, QStringLiteral("01")).ok();
    return ok;
}

// Raw prepared INSERTs of n resources of a fair in one transaction; milliseconds.
double rawInserts(const QString &fair)
{
    const QSqlDatabase db = dataConnection();
    QElapsedTimer t;
    t.start();
    SqlTransaction tx(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO TableB01 (FairID, ResourceID, ResourceName, MaxNo, Price, unit, Field0001, Field0002) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < kResources; ++i) {
        q.bindValue(0, fair);
        q.bindValue(1, code(i));
        q.bindValue(2, QStringLiteral("标准展位"));
        q.bindValue(3, 1.0);
        q.bindValue(4, QStringLiteral("1200.5000"));
        q.bindValue(5, QStringLiteral("个"));
        q.bindValue(6, QStringLiteral("1号馆"));
        q.bindValue(7, 9.0);
        if (!q.exec()) {
            std::printf("raw insert failed: %s\n", qPrintable(q.lastError().text()));
            return -1;
        }
    }
    tx.commit();
    return t.nsecsElapsed() / 1e6;
}

int rows(const QString &fair)
{
    return RecordSet::query(dataConnection(), QStringLiteral("SELECT count(*) FROM TableB01 WHERE FairID = ?"), {fair})
        .value(0, 0)
        .toInt();
}

// One copy of type 01 from fair 0001 to 0002 through the dialog; milliseconds.
double copyThroughDialog(bool autoNumber)
{
    frmFairModule *w = frmFairModule::showInstance();
    setComboCode(w->findChild<QComboBox *>(QStringLiteral("cboFairID1")), QStringLiteral("0001"));
    setComboCode(w->findChild<QComboBox *>(QStringLiteral("cboFairID2")), QStringLiteral("0002"));
    w->leftList()->setCurrentRow(0);
    w->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    w->findChild<QRadioButton *>(autoNumber ? QStringLiteral("optAuto") : QStringLiteral("optUndo"))->setChecked(true);
    QElapsedTimer t;
    t.start();
    w->findChild<QPushButton *>(QStringLiteral("Command5"))->click();
    const double ms = t.nsecsElapsed() / 1e6;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

void benchCopy(const char *engine)
{
    TestDb db;
    if (!benchDatabaseReady(db, engine))
        return;
    if (!seed()) {
        std::printf("%s: could not set up the resources\n", engine);
        return;
    }
    const double raw = rawInserts(QStringLiteral("0001"));
    if (db.isPostgres())
        execSql(dataConnection(), QStringLiteral("ANALYZE TableB01"));
    const double raw2 = rawInserts(QStringLiteral("0003"));
    {
        // The dialog as the user sees it before the click (its fonts loaded once).
        frmFairModule *w = frmFairModule::showInstance();
        w->grab();
        frmProcess p;
        p.show();
        p.setProgress(50, QStringLiteral("正在处理01 展位---R000001"));
        p.grab();
    }
    const double first = copyThroughDialog(true);
    const int afterFirst = rows(QStringLiteral("0002"));
    const double second = copyThroughDialog(true);
    const int afterSecond = rows(QStringLiteral("0002"));
    // Both anchors append: their codes sort after every key already in the table. The second
    // copy's codes ("R000001-Auto001") fall between the target fair's own keys, so its index
    // pages split as it goes; raw INSERTs of such codes cost about 8% more instructions than
    // the anchor, which this measure leaves to the copy.
    const double base = qMin(raw, raw2);
    benchMeasure("resource copy of 10,000 into an empty fair", engine, first, base, 2.0);
    benchMeasure("resource copy again, automatic numbering", engine, second, base, 2.0);
    if (afterFirst != kResources || afterSecond - afterFirst != kResources)
        std::printf("  %s: the copies made %d and %d rows\n", engine, afterFirst, afterSecond - afterFirst);
}

// One run of the batch dialog from a model row: 10,000 new resources; milliseconds.
void benchBatch(const char *engine)
{
    TestDb db;
    if (!benchDatabaseReady(db, engine))
        return;
    if (!seed()) {
        std::printf("%s: could not set up the resources\n", engine);
        return;
    }
    gFairID = QStringLiteral("0001");
    const double raw = rawInserts(QStringLiteral("0003"));
    execSql(dataConnection(), QStringLiteral("INSERT INTO TableB01 (FairID, ResourceID, ResourceName, MaxNo, Price, unit, Field0001, Field0002) "
                                             "VALUES ('0001', 'MODEL', '标准展位', 1, 1200.5, '个', '1号馆', 9)"));
    frmActiveResource w;
    w.resize(1000, 700);
    w.show();
    w.chooseType(QStringLiteral("01"));
    frmBatch dialog(&w);
    dialog.findChild<QLineEdit *>(QStringLiteral("txtFixed"))->setText(QStringLiteral("B"));
    dialog.findChild<QLineEdit *>(QStringLiteral("txtBegin"))->setText(QStringLiteral("1"));
    dialog.findChild<QLineEdit *>(QStringLiteral("txtEnd"))->setText(QString::number(kResources));
    QElapsedTimer t;
    t.start();
    const bool complete = dialog.run();
    const double ms = t.nsecsElapsed() / 1e6;
    benchMeasure("resource batch creation of 10,000", engine, ms, raw, 2.0);
    if (!complete || rows(QStringLiteral("0001")) - 1 != kResources)
        std::printf("  %s: the batch stopped after %d rows\n", engine, rows(QStringLiteral("0001")) - 1);
    resetGlobals();
}

} // namespace

FAIRDEX_BENCH("fairs_copy", benchCopy);
FAIRDEX_BENCH("fairs_batch", benchBatch);
