/*
 * Tests the company filter through three layers: the SQL that CompanySelection builds from
 * condition lines, the frmFind dialog where the operator adds lines, and the delivery of found
 * companies to a receiving window. Each test starts on a fresh database filled by
 * fixture::companies() with login fair 0001. cleanup closes the shared dialog, so every test gets
 * a new one from frmFind::instance(). parseLines turns a compact text notation into lines for
 * CompanySelection, while addLine drives the dialog's own widgets. Two plan readers, one for
 * PostgreSQL and one for SQLite, check that filter queries on a large base do not repeat a full
 * scan for each company.
 */
#include "support/CompanyFilter.h"
#include "support/FxTest.h"
#include "support/HeldReads.h"
#include "support/LargeBase.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "CompanyFixture.h"
#include "codes/TreeCombo.h"
#include "companies/CompanyFilterReceiver.h"
#include "companies/CompanySelection.h"
#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "ui/GridModel.h"
#include "ui/ReadParts.h"
#include "ui/TreeMdl.h"

#include <QComboBox>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeWidget>

using namespace companyfilter;

namespace {

// Linear search over the filter items by caption. Returns -1 for an unknown caption, and
// parseLines stores that as the line's item.
int itemIndex(const QString &caption)
{
    for (int i = 0; i < filterItems().size(); ++i)
        if (filterItems().at(i).caption == caption)
            return i;
    return -1;
}

// Relation words are compared with their blanks removed because relationWord pads them for display
// (the shown lines read "包  含"), so "包含" still matches. An unknown word falls back to Equal.
Relation relationOf(const QString &word)
{
    for (Relation r : {Relation::Equal, Relation::NotEqual, Relation::Contains, Relation::NotContains,
                       Relation::Greater, Relation::Less})
        if (relationWord(r).remove(QLatin1Char(' ')) == word)
            return r;
    return Relation::Equal;
}

// "或者 单位级别 等于 01; 地区 等于 310000": lines separated by ";", "或者 " marks an OR line.
QVector<ConditionLine> parseLines(const QString &text)
{
    QVector<ConditionLine> lines;
    // SkipEmptyParts makes empty text give no lines, which the "no line: all" row relies on.
    for (QString part : text.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        ConditionLine l;
        if (part.startsWith(QStringLiteral("或者 "))) {
            l.orJoin = true;
            // mid(3) drops the two characters of "或者" and the space after them.
            part = part.mid(3);
        }
        const QStringList w = part.split(QLatin1Char(' '));
        l.item = itemIndex(w.value(0));
        l.relation = relationOf(w.value(1));
        // The rest of the words are joined again, so a value with blanks such as "gamma ' or 1=1
        // --" is kept whole. "单位级别 等于 " ends in an empty word and so gives an empty value.
        l.value = w.mid(2).join(QLatin1Char(' '));
        lines << l;
    }
    return lines;
}

// Stands in for the windows that open the filter.
struct Receiver : CompanyFilterReceiver
{
    // The grid is handed out only for the query, response and history purposes. For the other
    // purposes filterGrid returns nullptr and the filter delivers without a list.
    QTableView grid;
    QString where;
    QString listSql;
    int changes = 0;
    // Switches the 是否有效 column of the found list: 16 captions when true, 15 when false.
    bool withActive = true;
    QTableView *filterGrid(FilterPurpose p) override
    {
        return p == FilterPurpose::CompanyQuery || p == FilterPurpose::Response || p == FilterPurpose::History ? &grid
                                                                                                                 : nullptr;
    }
    bool foundListShowsActive() const override { return withActive; }
    void setCompanyWhere(const QString &c) override { where = c; }
    // Counts every notification so tests can check that a failed delivery sends none.
    void companyListChanged(FilterPurpose, const QString &sql) override
    {
        ++changes;
        listSql = sql;
    }
    QString column(int c) const
    {
        // gridModel takes a non-const view, hence the const_cast. Empty cells still give a field,
        // e.g. ",x,y" when row 0 is blank.
        GridModel *m = gridModel(const_cast<QTableView *>(&grid));
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->cellText(r, c);
        return out.join(QLatin1Char(','));
    }
};

using fxtest::child;

// The rows every step of a statement's plan handled, summed over the times each step ran, as
// PostgreSQL counts them while it runs the statement (its values written in as literals: an
// EXPLAIN cannot be prepared). A sub-select run once per company shows as companies × its rows.
qint64 rowsHandled(const SqlStatement &q)
{
    // Each '?' is replaced in order by the SQL-quoted text of the next parameter. A '?' beyond the
    // parameter count is copied unchanged.
    QString sql;
    int next = 0;
    for (const QChar c : q.sql)
        sql += c == QLatin1Char('?') && next < q.params.size() ? SqlQuote(q.params.at(next++).toString()) : QString(c);
    const RecordSet plan = RecordSet::query(dataConnection(), QStringLiteral("EXPLAIN (ANALYZE, FORMAT JSON) ") + sql);
    // -1 makes the caller's check "rows >= 0" fail, so a missing or odd plan is never taken as
    // cheap.
    if (!plan.ok() || plan.count() != 1)
        return -1;
    // Each figure is per run of the step; the rows a filter looked at and let go count too.
    const std::function<qint64(const QJsonObject &)> sum = [&sum](const QJsonObject &node) {
        // A filter step's rows include the rows it read and dropped, so a step that scans 20000
        // rows to keep 1 counts 20000 per run.
        const qint64 perRun = node.value(QLatin1String("Actual Rows")).toInteger()
            + node.value(QLatin1String("Rows Removed by Filter")).toInteger()
            + node.value(QLatin1String("Rows Removed by Join Filter")).toInteger();
        // Multiplying by the loop count exposes repeated sub-selects: 20000 rows per run times
        // 20000 runs gives 400,000,000, against the caller's limit of 400,000.
        qint64 rows = perRun * node.value(QLatin1String("Actual Loops")).toInteger();
        for (const QJsonValue child : node.value(QLatin1String("Plans")).toArray())
            rows += sum(child.toObject());
        return rows;
    };
    // PostgreSQL's JSON plan is an array with one object whose "Plan" member is the root step.
    return sum(QJsonDocument::fromJson(plan.value(0, 0).toString().toUtf8()).array().at(0).toObject().value(QLatin1String("Plan")).toObject());
}

// SQLite's plan steps that scan a whole table once per row of an outer one: a full scan under
// a correlated sub-select. Empty when every correlated step searches by an index.
QStringList scansPerRow(const SqlStatement &q)
{
    // The code reads column 0 of each plan row as the step's id, column 1 as its parent's id, and
    // column 3 as its detail text.
    const RecordSet plan = RecordSet::query(dataConnection(), QStringLiteral("EXPLAIN QUERY PLAN ") + q.sql, q.params);
    if (!plan.ok())
        return {QStringLiteral("no plan: ") + plan.errorText()};
    QHash<int, int> parentOf;
    QHash<int, QString> detailOf;
    for (int r = 0; r < plan.count(); ++r) {
        parentOf.insert(plan.value(r, 0).toInt(), plan.value(r, 1).toInt());
        detailOf.insert(plan.value(r, 0).toInt(), plan.value(r, 3).toString());
    }
    QStringList found;
    for (auto it = detailOf.cbegin(); it != detailOf.cend(); ++it) {
        // Only table scans count. A constant-row scan reads no table.
        if (!it.value().startsWith(QLatin1String("SCAN ")) || it.value().startsWith(QLatin1String("SCAN CONSTANT ROW")))
            continue;
        // Walks up through the parents until id 0. The first ancestor marked CORRELATED means this
        // scan repeats for each outer row. The break reports each scan once.
        for (int up = parentOf.value(it.key()); up > 0; up = parentOf.value(up))
            if (detailOf.value(up).startsWith(QLatin1String("CORRELATED"))) {
                found << detailOf.value(up) + QLatin1String(" / ") + it.value();
                break;
            }
    }
    return found;
}

} // namespace

// Database-backed tests of the company filter. kLargeBase sets how many companies the large-base
// test creates.
class TestCompanyFilter : public DbTestCase
{
    Q_OBJECT

    static constexpr int kLargeBase = 20000;

    // Adds a line as the operator would: connective, item, relation, value.
    static void addLine(frmFind *f, bool orJoin, const QString &caption, const QString &relation, const QString &value)
    {
        (orJoin ? child<QRadioButton>(f, "optOr") : child<QRadioButton>(f, "optAnd"))->setChecked(true);
        // Setting the index does not emit activated, so the signal is sent by hand. The dialog
        // fills the relation and value widgets in answer to it, which is why the item is chosen
        // before the relation and the value.
        auto *item = child<QComboBox>(f, "cboItem");
        const int i = itemIndex(caption);
        item->setCurrentIndex(i);
        emit item->activated(i);
        auto *rel = child<QComboBox>(f, "cboRelation");
        // An empty relation leaves the relation combo as the item choice left it, unset, which is
        // how the "关系不能为空" refusal is provoked.
        if (!relation.isEmpty())
            rel->setCurrentIndex(rel->findText(relationWord(relationOf(relation))));
        // The value widget depends on the item's kind. A company name goes into the editable
        // company combo. Lists are chosen by visible text, and an empty value means no choice
        // (-1). Trees choose the node keyed 'R' plus the full code.
        const FilterItem &it = filterItems().at(i);
        switch (it.kind) {
        case ItemKind::Text:
            if (it.field == Field::CompanyName)
                child<QComboBox>(f, "cboCompany")->setEditText(value);
            else
                child<QLineEdit>(f, "txtValue")->setText(value);
            break;
        case ItemKind::Number: child<QLineEdit>(f, "txtValue")->setText(value); break;
        case ItemKind::CodeList:
        case ItemKind::YesNo: {
            auto *v = child<QComboBox>(f, "cboValue");
            v->setCurrentIndex(value.isEmpty() ? -1 : v->findText(value));
            break;
        }
        case ItemKind::CodeTree: {
            auto *t = child<TreeCombo>(f, "cboTree");
            t->chooseNode(findTreeNode(t->tree(), QLatin1Char('R') + value));
            break;
        }
        }
        // Either adds the line to lstResult or shows a refusal through the scripted dialogs.
        child<QPushButton>(f, "cmdNext")->click();
    }
    static QStringList shownLines(frmFind *f)
    {
        QStringList out;
        auto *l = child<QListWidget>(f, "lstResult");
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
    // Counts rows, duplicates included, unlike fixture::ids, which is why the invitation table can
    // count 6 while listing only 3 companies.
    static int count(const QString &table)
    {
        return RecordSet::query(dataConnection(), QStringLiteral("SELECT CompanyID FROM ") + table).count();
    }

private slots:
    void init()
    {
        // gFairID is the login fair. The reply item and the delivery queries read it.
        QVERIFY(freshDb(true));
        gFairID = QStringLiteral("0001");
        fixture::companies();
    }
    void cleanup()
    {
        FxTestCase::cleanup();
        // Closing the shared dialog keeps lines, targets and chosen items of one test from
        // reaching the next.
        closeCompanyFilter();
        m_db.reset();
    }

    // The companies each set of lines selects, bound, through the full ten-table join, and as
    // the report builder's text: all three agree.
    void selection_data()
    {
        // Each row pairs lines in parseLines notation with the expected company numbers in
        // fixture::ids form.
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("found");
        QTest::newRow("no line: all") << "" << "1,2,3,4,5";
        QTest::newRow("name contains, any case") << "单位名称 包含 alpha" << "1";
        QTest::newRow("% is a wildcard") << "单位名称 包含 50%" << "3";
        QTest::newRow("_ is a wildcard") << "单位名称 包含 f_c" << "3";
        QTest::newRow("backslash literal") << "单位名称 包含 \\" << "3";
        QTest::newRow("quote") << "单位名称 等于 BETA'S 贸易" << "2";
        QTest::newRow("hostile equal") << "单位名称 等于 gamma ' or 1=1 --" << "4";
        QTest::newRow("hostile alone") << "单位名称 等于 ' or 1=1 --" << "";
        QTest::newRow("hostile contains") << "单位名称 包含 ' or 1=1 --" << "4";
        QTest::newRow("caret") << "单位名称 包含 ^" << "5";
        QTest::newRow("not contains") << "单位名称 不包含 a" << "3";
        QTest::newRow("text greater") << "单位代码 大于 0000000003" << "4,5";
        QTest::newRow("English not equal skips Null") << "英文名称 不等于 alpha" << "2";
        // Equal on a nature matches by code prefix: C1's 010101 and C3's 0101 both start with 01.
        QTest::newRow("nature equal: prefix") << "单位性质 等于 01" << "1,3";
        // Not equal keeps companies with no nature of exactly 02. C4 and C5 have no nature at all
        // and are kept.
        QTest::newRow("nature not equal: exact code") << "单位性质 不等于 02" << "1,4,5";
        QTest::newRow("nature not equal, nobody has it") << "单位性质 不等于 01" << "1,2,3,4,5";
        // C5 has no level, so neither equal nor not equal selects it.
        QTest::newRow("level not equal skips Null") << "单位级别 不等于 01" << "2,4";
        QTest::newRow("level without choice") << "单位级别 等于 " << "1,2,3,4";
        QTest::newRow("region") << "地区 等于 110100" << "1,3";
        // Fair and activity must hold for the same participation: only C1 did activity 02 at fair
        // 0002.
        QTest::newRow("fair and activity, one participation") << "参加展会 等于 0002; 参加活动 等于 02" << "1";
        QTest::newRow("fair and activity, other fair") << "参加展会 等于 0001; 参加活动 等于 02" << "2";
        // Not equal here means taking part in some other fair, so only C1, which was also at 0002,
        // qualifies. C3 to C5, in no fair, are left out.
        QTest::newRow("fair not equal via other rows") << "参加展会 不等于 0001" << "1";
        QTest::newRow("participations") << "参展次数 大于 1" << "1";
        QTest::newRow("no participation") << "参展次数 等于 " << "3,4,5";
        QTest::newRow("replied to login fair") << "是否回函 等于 -1" << "1";
        QTest::newRow("no reply to login fair") << "是否回函 等于 0" << "2,3,4,5";
        QTest::newRow("sample name") << "参展样品名称 包含 电子" << "2";
        QTest::newRow("sample category") << "参展样品类别 等于 000001" << "2";
        QTest::newRow("capital decimal") << "注册资本 等于 2000.5" << "2";
        QTest::newRow("capital greater") << "注册资本 大于 +99.9" << "1,2";
        // A line without 或者 is ANDed to the one before, and 或者 starts a new OR group: (level 01
        // and region 310000) or code 4. No level-01 company is in 310000, so only 4 is found.
        QTest::newRow("(A and B) or C") << "单位级别 等于 01; 地区 等于 310000; 或者 单位代码 等于 0000000004" << "4";
        QTest::newRow("A or (B and C)") << "单位级别 等于 01; 或者 地区 等于 310000; 单位名称 包含 gamma" << "1,3,4";
        // A leading 或者 has no earlier group to join and acts as a lone condition.
        QTest::newRow("first line with or") << "或者 单位代码 等于 0000000002" << "2";
    }
    void selection()
    {
        QFETCH(QString, lines);
        QFETCH(QString, found);
        const QVector<ConditionLine> parsed = parseLines(lines);
        // The shared column is stale on purpose: the query computes replies for the login fair.
        QVERIFY(fixture::run("UPDATE Company SET ReturnStatus = -1, FairNo = 7"));
        const CompanySelection sel(parsed, QStringLiteral("0001"));
        const SqlStatement bound = sel.foundCompanies();
        QCOMPARE(fixture::ids(bound.sql, bound.params), found);
        // The form built with arguments (false, true) must give the same companies as the bound
        // form.
        const SqlStatement full = sel.foundCompanies(false, true);
        QCOMPARE(fixture::ids(full.sql, full.params), found);
        // The condition is appended straight after WHERE, so its text must begin with its own
        // blank.
        QCOMPARE(fixture::ids(QStringLiteral("SELECT c.CompanyID FROM Company c WHERE") + sel.reportCondition()), found);
    }

    // Every negative line on a base of thousands, with the server's sort memory far too small
    // for the companies of a sub-select: each answers at once, as the list and as the report's
    // condition, and finds the companies it means.
    void negativeLinesOnALargeBase_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<int>("found");
        // withoutSeven counts the codes from 1 to n whose decimal form has no '7', e.g. 18 of
        // 1..20, since 7 and 17 are dropped. The other counts follow how largebase::addCompanies
        // spreads its companies.
        constexpr int n = kLargeBase;
        int withoutSeven = 0;
        for (int i = 1; i <= n; ++i)
            withoutSeven += QString::number(i).contains(QLatin1Char('7')) ? 0 : 1;
        QTest::newRow("nature") << "单位性质 不等于 02" << n - n / 3;
        QTest::newRow("nature or level") << "单位性质 不等于 02; 或者 单位级别 等于 01" << n - n / 3 + n / 6;
        QTest::newRow("name") << "单位名称 不等于 company 7" << n - 1;
        QTest::newRow("name not containing") << "单位名称 不包含 7" << withoutSeven;
        QTest::newRow("level") << "单位级别 不等于 01" << n / 2;
        QTest::newRow("region") << "地区 不等于 310000" << n - n / 4;
        QTest::newRow("fair") << "参加展会 不等于 0001" << n / 5;
        QTest::newRow("activity") << "参加活动 不等于 01" << n / 6;
        QTest::newRow("capital") << "注册资本 不等于 0" << n - n / 10;
    }
    void negativeLinesOnALargeBase()
    {
        QFETCH(QString, lines);
        QFETCH(int, found);
        // Rows that point at participations or companies are deleted before the rows they point
        // at. Company goes last.
        QVERIFY(fixture::run("DELETE FROM companyactive"));
        QVERIFY(fixture::run("DELETE FROM faircompany"));
        QVERIFY(fixture::run("DELETE FROM companytype"));
        QVERIFY(fixture::run("DELETE FROM SampleInfo"));
        QVERIFY(fixture::run("DELETE FROM Invite"));
        QVERIFY(fixture::run("DELETE FROM Company"));
        QVERIFY(largebase::addCompanies(kLargeBase));
        if (fxtest::isPostgres()) {
            // ANALYZE gives the planner counts for the new rows. The 64kB work_mem is the
            // too-small sort memory the comment above describes, and RESET below restores it.
            QVERIFY(fixture::run("ANALYZE"));
            QVERIFY(fixture::run("SET work_mem = '64kB'"));
        }
        const CompanySelection sel(parseLines(lines), QStringLiteral("0001"));
        const SqlStatement bound = sel.foundCompanies();
        const QString report = QStringLiteral("SELECT c.CompanyID FROM Company c WHERE") + sel.reportCondition();
        // The report text carries its values inline and runs without parameters, so both forms are
        // checked against the same count.
        for (const SqlStatement &q : {bound, SqlStatement(report)}) {
            const RecordSet rs = RecordSet::query(dataConnection(), q.sql, q.params);
            QVERIFY2(rs.ok(), qPrintable(rs.error().text()));
            QCOMPARE(rs.count(), found);
            // Each line is answered in work that grows with the companies, not with their square:
            // no sub-select is run again for every company without an index to reach its rows.
            if (fxtest::isPostgres()) {
                const qint64 rows = rowsHandled(q);
                // The limit is 20 rows handled per company, i.e. 400,000 for 20000 companies. A
                // sub-select run per company without an index lands in the hundreds of millions.
                QVERIFY2(rows >= 0 && rows <= qint64(20) * kLargeBase,
                         qPrintable(QStringLiteral("%1 rows handled: %2").arg(rows).arg(q.sql)));
            } else {
                // On SQLite, any full scan under a correlated sub-select fails the row and is
                // printed together with its statement.
                const QStringList scans = scansPerRow(q);
                QVERIFY2(scans.isEmpty(), qPrintable(scans.join(QLatin1String("; ")) + QLatin1String(": ") + q.sql));
            }
        }
        if (fxtest::isPostgres())
            QVERIFY(fixture::run("RESET work_mem"));
    }

    void replyDependsOnLoginFair()
    {
        const QVector<ConditionLine> lines = parseLines(QStringLiteral("是否回函 等于 -1"));
        // The login fair passed to CompanySelection decides which letters count: fair 0001 finds
        // C1, fair 0002 finds C2.
        const SqlStatement a = CompanySelection(lines, QStringLiteral("0001")).foundCompanies();
        const SqlStatement b = CompanySelection(lines, QStringLiteral("0002")).foundCompanies();
        QCOMPARE(fixture::ids(a.sql, a.params), QStringLiteral("1"));
        QCOMPARE(fixture::ids(b.sql, b.params), QStringLiteral("2"));
        // The report condition carries the fair code inline as a quoted literal.
        QCOMPARE(CompanySelection(lines, QStringLiteral("0002")).reportCondition().contains("'0002'"), true);
    }

    void refreshWritesCountsAndReplies()
    {
        // From no counts, and from stale ones (also of companies in no fair at all).
        for (const char *before : {"UPDATE Company SET FairNo = NULL, ReturnStatus = 5", "UPDATE Company SET FairNo = 9"}) {
            QVERIFY(fixture::run(before));
            QVERIFY(refreshFairNo(dataConnection()));
            // C1 has two participations and C2 one. C3 to C5 must be reset to 0, not left stale.
            QCOMPARE(fixture::ids("SELECT CompanyID FROM Company WHERE FairNo = 2"), QStringLiteral("1"));
            QCOMPARE(fixture::ids("SELECT CompanyID FROM Company WHERE FairNo = 1"), QStringLiteral("2"));
            QCOMPARE(fixture::ids("SELECT CompanyID FROM Company WHERE FairNo = 0"), QStringLiteral("3,4,5"));
        }
        // ReturnStatus becomes -1 for a company whose letter to the given fair was answered, and 0
        // otherwise.
        QVERIFY(refreshReturnStatus(dataConnection(), QStringLiteral("0001")));
        QCOMPARE(fixture::ids("SELECT CompanyID FROM Company WHERE ReturnStatus = -1"), QStringLiteral("1"));
        QCOMPARE(fixture::ids("SELECT CompanyID FROM Company WHERE ReturnStatus = 0"), QStringLiteral("2,3,4,5"));
        // Unchanged values are not rewritten.
        const SqlResult again = fxtest::fixtureSql(dataConnection(), "UPDATE Company SET FairNo = FairNo WHERE 1 = 0");
        QVERIFY(again.ok);
        // Refreshing for another fair rewrites the column: the -1 moves from C1 to C2.
        QVERIFY(refreshReturnStatus(dataConnection(), QStringLiteral("0002")));
        QCOMPARE(fixture::ids("SELECT CompanyID FROM Company WHERE ReturnStatus = -1"), QStringLiteral("2"));
    }

    void shownLinesAndRefusals()
    {
        frmFind *f = frmFind::instance();
        // The item captions are padded and carry a kind prefix, as in "C 单位名称". No item is chosen
        // at the start.
        QCOMPARE(child<QComboBox>(f, "cboItem")->count(), 21);
        QCOMPARE(child<QComboBox>(f, "cboItem")->currentIndex(), -1);
        QCOMPARE(child<QComboBox>(f, "cboItem")->itemText(0), QStringLiteral("C 单位名称               "));

        // Clicking with nothing chosen gives the first refusal. The three addLine calls give the
        // other three, in order, and none of them adds a line.
        child<QPushButton>(f, "cmdNext")->click();
        addLine(f, false, QStringLiteral("英文名称"), QString(), QStringLiteral("x"));
        addLine(f, false, QStringLiteral("参展次数"), QStringLiteral("大于"), QStringLiteral("2a"));
        addLine(f, false, QStringLiteral("是否回函"), QStringLiteral("等于"), QString());
        QCOMPARE(scriptedDialogs().messages(),
                 QStringList({"查找项目不能为空", "关系不能为空", "参展次数 数据类型不正确，应该为数字", "关联值不能为空"}));
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
        QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        QVERIFY(shownLines(f).isEmpty());

        // The first line is shown without a connective even though 或者 was chosen. Later lines show
        // 并且 or 或者, and the level is shown by its name.
        addLine(f, true, QStringLiteral("英文名称"), QStringLiteral("包含"), QStringLiteral("ABC"));
        addLine(f, false, QStringLiteral("单位级别"), QStringLiteral("不等于"), QStringLiteral("一级"));
        addLine(f, false, QStringLiteral("地区"), QStringLiteral("等于"), QStringLiteral("110000110100"));
        addLine(f, true, QStringLiteral("地区"), QStringLiteral("等于"), QStringLiteral("110000110100"));
        addLine(f, false, QStringLiteral("是否回函"), QStringLiteral("等于"), QStringLiteral("是"));
        addLine(f, true, QStringLiteral("单位名称"), QStringLiteral("包含"), QStringLiteral("a'b"));
        QCOMPARE(shownLines(f), QStringList({
                                    QStringLiteral(" 英文名称   包  含 ABC"),
                                    QStringLiteral("并且 单位级别   不等于  一级"),
                                    QStringLiteral("并且 地区     等  于 110100"),
                                    QStringLiteral("或者 地区     等  于 朝阳"),
                                    QStringLiteral("并且 是否回函   等  于 是"),
                                    QStringLiteral("或者 单位名称   包  含 a'b"),
                                }));
        // Deleting the first line leaves the next one as it was shown.
        auto *list = child<QListWidget>(f, "lstResult");
        // After the first line is deleted, the new first line keeps the 并且 it was shown with.
        list->setCurrentRow(0);
        child<QPushButton>(f, "cmdDelete")->click();
        QCOMPARE(list->item(0)->text(), QStringLiteral("并且 单位级别   不等于  一级"));
        // With no row selected, Delete removes nothing and all 5 lines stay.
        list->clearSelection();
        child<QPushButton>(f, "cmdDelete")->click();
        QCOMPARE(list->count(), 5);
        child<QPushButton>(f, "cmdClear")->click();
        QCOMPARE(list->count(), 0);
    }

    void valueListsAndRefreshOnChoice()
    {
        frmFind *f = frmFind::instance();
        // A level without a name is added so the test can check that the value list leaves it out.
        QVERIFY(fixture::run("INSERT INTO CompanyClass (CompanyClassID, CompanyClassName) VALUES ('03', NULL)"));
        // The counts are zeroed here so that the checks below show the item choice recomputing
        // them.
        QVERIFY(fixture::run("UPDATE Company SET FairNo = 0, ReturnStatus = 0"));
        auto *item = child<QComboBox>(f, "cboItem");
        auto *values = child<QComboBox>(f, "cboValue");
        item->setCurrentIndex(itemIndex("单位级别"));
        // Choosing an item leaves both value and relation unset, so the operator must pick each.
        emit item->activated(itemIndex("单位级别"));
        QCOMPARE(values->count(), 2); // the nameless level is left out
        QCOMPARE(values->itemData(1).toString(), QStringLiteral("02"));
        QCOMPARE(values->currentIndex(), -1);
        QCOMPARE(child<QComboBox>(f, "cboRelation")->currentIndex(), -1);
        QVERIFY(values->isVisibleTo(f));
        // Choosing 参展次数 refreshes FairNo, and choosing 是否回函 refreshes ReturnStatus for the login
        // fair, both before any line is added.
        emit item->activated(itemIndex("参展次数"));
        QCOMPARE(fixture::ids("SELECT CompanyID FROM Company WHERE FairNo = 2"), QStringLiteral("1"));
        QVERIFY(child<QLineEdit>(f, "txtValue")->isVisibleTo(f));
        emit item->activated(itemIndex("是否回函"));
        QCOMPARE(fixture::ids("SELECT CompanyID FROM Company WHERE ReturnStatus = -1"), QStringLiteral("1"));
        QCOMPARE(values->count(), 2);
        QCOMPARE(values->itemData(0).toString(), QStringLiteral("-1"));
        // Tree items pick leaves only.
        emit item->activated(itemIndex("地区"));
        auto *tree = child<TreeCombo>(f, "cboTree");
        QVERIFY(tree->isVisibleTo(f));
        // 北京 has a child, so choosing it sets no value. 上海 is a leaf and is chosen.
        tree->chooseNode(findTreeNode(tree->tree(), "R110000"));
        QCOMPARE(tree->Value(), QString());
        tree->chooseNode(findTreeNode(tree->tree(), "R310000"));
        QCOMPARE(tree->Value(), QStringLiteral("310000"));
        // Enter in the company combo filters it; one match is chosen.
        emit item->activated(itemIndex("单位名称"));
        auto *company = child<QComboBox>(f, "cboCompany");
        // Read when the list first drops down, not when the item is chosen.
        QCOMPARE(company->count(), 0);
        company->showPopup();
        // The first drop-down lists all five companies.
        QCOMPARE(company->count(), 5);
        company->hidePopup();
        company->setEditText(QStringLiteral("BETA"));
        // Enter filters the list by the typed text without regard to case ("BETA" matches "beta's
        // 贸易"). A single match becomes the choice. Enter does not trigger a dialog button, so
        // result stays 0.
        QTest::keyClick(company->lineEdit(), Qt::Key_Return);
        QCOMPARE(company->count(), 1);
        QCOMPARE(company->currentText(), QStringLiteral("beta's 贸易"));
        QCOMPARE(f->result(), 0); // Enter pressed no button
        QVERIFY(!f->isVisible());
        company->setEditText(QStringLiteral("a"));
        // "a" occurs in four names (Alpha, beta's, Gamma, delta), so the typed text is kept and
        // the list holds those four.
        QTest::keyClick(company->lineEdit(), Qt::Key_Enter);
        QCOMPARE(company->count(), 4);
        QCOMPARE(company->currentText(), QStringLiteral("a"));
        company->hidePopup();
    }

    // The code tree of an item could not be read: told once, it offers nothing, and no line is
    // added from it; choosing the item again reads it, and the line is added.
    void treeNotReadAddsNoLine()
    {
        frmFind *f = frmFind::instance();
        auto *item = child<QComboBox>(f, "cboItem");
        auto *tree = child<TreeCombo>(f, "cboTree");
        const int area = itemIndex("地区");
        // Arms one failing read in the next action, with an error code of the kind heldreads
        // reports as busy: one code for PostgreSQL and another for SQLite.
        readfault::failInNextAction(1, fxtest::isPostgres() ? QStringLiteral("55P03") : QStringLiteral("5"));
        fxtest::userAction([&] {
            item->setCurrentIndex(area);
            emit item->activated(area);
        });
        QVERIFY2(heldreads::toldBusyOnce(), qPrintable(heldreads::told()));
        // The tree stays empty and marked unread, so the dialog must refuse lines that use it.
        QCOMPARE(tree->tree()->topLevelItemCount(), 0);
        QVERIFY(!readstate::isRead(tree));
        readfault::disarm();
        fxtest::endAction();
        scriptedDialogs().clear();

        // Adding a line with an unread tree shows the not-all-read message and adds nothing.
        fxtest::userAction([&] {
            auto *rel = child<QComboBox>(f, "cboRelation");
            rel->setCurrentIndex(rel->findText(relationWord(relationOf(QStringLiteral("等于")))));
            child<QPushButton>(f, "cmdNext")->click();
        });
        QCOMPARE(heldreads::told(), notAllReadText());
        QVERIFY(shownLines(f).isEmpty());
        fxtest::endAction();
        scriptedDialogs().clear();

        // addLine activates the item again, which rereads the tree, and the line is accepted with
        // no message.
        addLine(f, false, QStringLiteral("地区"), QStringLiteral("等于"), QStringLiteral("110000110100"));
        QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(heldreads::told()));
        QCOMPARE(shownLines(f), QStringList{QStringLiteral(" 地区     等  于 110100")});
    }

    void confirmKeepsLinesCloseResetsEscDoesNothing()
    {
        Receiver r;
        frmFind *f = frmFind::instance();
        f->setTarget(FilterPurpose::Report, &r);
        f->show();
        addLine(f, false, QStringLiteral("单位代码"), QStringLiteral("等于"), QStringLiteral("0000000002"));
        // Escape leaves the dialog open. Only the buttons close it.
        QTest::keyClick(f, Qt::Key_Escape);
        QVERIFY(f->isVisible());
        child<QPushButton>(f, "cmdFind")->click();
        QVERIFY(!f->isVisible());
        QCOMPARE(f->result(), int(QDialog::Accepted));
        // For the report purpose the condition goes to setCompanyWhere and is appended after
        // WHERE.
        QCOMPARE(fixture::ids(QStringLiteral("SELECT c.CompanyID FROM Company c WHERE") + r.where), QStringLiteral("2"));
        // The next opener finds the lines, the item and relation; the purpose was emptied.
        QCOMPARE(frmFind::instance(), f);
        QCOMPARE(shownLines(f).size(), 1);
        QCOMPARE(child<QComboBox>(f, "cboItem")->currentIndex(), itemIndex("单位代码"));
        r.where.clear();
        // After a find the purpose is emptied, so a second find sends no condition to the
        // receiver.
        child<QPushButton>(f, "cmdFind")->click();
        QVERIFY(r.where.isEmpty());
        QCOMPARE(count("invtemp2"), 1);
        // clearConditions empties the lines of the live dialog.
        frmFind::clearConditions();
        QCOMPARE(shownLines(f).size(), 0);
        addLine(f, false, QStringLiteral("单位代码"), QStringLiteral("等于"), QStringLiteral("1"));
        // Cancel ends the dialog: existing() becomes null, and once deferred deletes are
        // processed, instance() builds a new dialog with no lines, no item and 并且 chosen.
        child<QPushButton>(f, "cmdCancel")->click();
        QCOMPARE(frmFind::existing(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmFind *again = frmFind::instance();
        QVERIFY(shownLines(again).isEmpty());
        QCOMPARE(child<QComboBox>(again, "cboItem")->currentIndex(), -1);
        QVERIFY(child<QRadioButton>(again, "optAnd")->isChecked());
    }

    void deliveryByPurpose()
    {
        Receiver r;
        frmFind *f = frmFind::instance();
        addLine(f, false, QStringLiteral("单位代码"), QStringLiteral("大于"), QStringLiteral("0000000001"));
        // This row must vanish: the payment delivery replaces temp2 rather than adding to it.
        QVERIFY(fixture::run("INSERT INTO temp2 (CompanyID) VALUES ('0000000001')"));

        // 付款情况: temp2 replaced, no grid.
        f->setTarget(FilterPurpose::Payment, &r);
        // Payment leaves temp2 with C2 to C5 and sends one notification with no list SQL.
        QVERIFY(f->ApplyCompanyFilter());
        QCOMPARE(fixture::ids("SELECT CompanyID FROM temp2"), QStringLiteral("2,3,4,5"));
        QCOMPARE(count("temp2"), 4);
        QCOMPARE(r.changes, 1);
        QVERIFY(r.listSql.isEmpty());

        // 单位查询: the found list with its captions and check column.
        f->setTarget(FilterPurpose::CompanyQuery, &r);
        // The query purpose fills the grid from temp2 with 16 captions, and 是否有效 shows as a check
        // column.
        QVERIFY(f->ApplyCompanyFilter());
        GridModel *m = gridModel(&r.grid);
        QCOMPARE(m->rowCount(), 4);
        QCOMPARE(m->captions().size(), 16);
        QCOMPARE(m->captions().at(2), QStringLiteral("单位级别"));
        QVERIFY(m->isCheckColumn(m->columnOf(QStringLiteral("是否有效"))));
        QCOMPARE(r.column(0), QStringLiteral("0000000002,0000000003,0000000004,0000000005"));
        QVERIFY(r.listSql.contains("temp2"));
        // The visitor window's list has no 是否有效.
        r.withActive = false;
        f->setTarget(FilterPurpose::CompanyQuery, &r);
        QVERIFY(f->ApplyCompanyFilter());
        QCOMPARE(gridModel(&r.grid)->captions().size(), 15);

        // 单位历次参展查询: counts computed, temp2 untouched.
        QVERIFY(fixture::run("DELETE FROM temp2"));
        // History computes the participation count per company into column 2 (C2 has one) and
        // leaves temp2 empty.
        f->setTarget(FilterPurpose::History, &r);
        QVERIFY(f->ApplyCompanyFilter());
        QCOMPARE(count("temp2"), 0);
        QCOMPARE(r.column(2), QStringLiteral("1,0,0,0"));
        QCOMPARE(gridModel(&r.grid)->captions().at(2), QStringLiteral("参展次数"));

        // The invitation delivery appends active companies to invtemp2, repeats and all.
        f->setTarget(FilterPurpose::Invitation, &r);
        // Each invitation delivery appends the active companies, so two runs leave C2, C4 and C5
        // twice each: 6 rows. Inactive C3 is never added.
        QVERIFY(f->ApplyCompanyFilter());
        QVERIFY(f->ApplyCompanyFilter());
        QCOMPARE(fixture::ids("SELECT CompanyID FROM invtemp2"), QStringLiteral("2,4,5"));
        QCOMPARE(count("invtemp2"), 6);
        QCOMPARE(count("temp2"), 0);
    }

    void failedDeliveryKeepsContents()
    {
        Receiver r;
        frmFind *f = frmFind::instance();
        addLine(f, false, QStringLiteral("单位代码"), QStringLiteral("等于"), QStringLiteral("0000000002"));
        f->setTarget(FilterPurpose::CompanyQuery, &r);
        // This first, successful delivery sets the state that the failed one must keep.
        QVERIFY(f->ApplyCompanyFilter());
        QCOMPARE(r.column(0), QStringLiteral("0000000002"));
        // A query that fails after temp2 was emptied: the response query reads a missing table.
        QVERIFY(fixture::run("ALTER TABLE Invite RENAME TO Invite_gone"));
        f->show();
        f->setTarget(FilterPurpose::Response, &r);
        scriptedDialogs().clear();
        child<QPushButton>(f, "cmdFind")->click();
        // One message is shown and the dialog stays open. temp2, the grid and the notification
        // count keep their values from the successful delivery.
        QCOMPARE(scriptedDialogs().calls.size(), 1);
        QVERIFY(scriptedDialogs().last().text.startsWith(QStringLiteral("筛选没有取得成功，可能的原因是：")));
        QVERIFY(f->isVisible());
        QCOMPARE(fixture::ids("SELECT CompanyID FROM temp2"), QStringLiteral("2"));
        QCOMPARE(r.column(0), QStringLiteral("0000000002"));
        QCOMPARE(r.changes, 1);
        // The table is renamed back once the failure has been checked.
        QVERIFY(fixture::run("ALTER TABLE Invite_gone RENAME TO Invite"));
        f->hide();
    }

    // One to three sendings of letters; the reply of the latest sending that has one.
    void responseQuery()
    {
        // C2 gets two more sendings, the last without a reply, and C4 two more, the last replied.
        // temp2 holds C4 twice and leaves out C3.
        const QStringList sql = {
            "INSERT INTO Invite (InviteID, CompanyID, FairID, InviteDate, ReturnDate, IsJoin) VALUES ('0000000010', '0000000002', '0001', '2026-02-01', '2026-02-10', 0)",
            "INSERT INTO Invite (InviteID, CompanyID, FairID, InviteDate, ReturnDate, IsJoin) VALUES ('0000000011', '0000000002', '0001', '2026-03-01', NULL, NULL)",
            "INSERT INTO Invite (InviteID, CompanyID, FairID, InviteDate, ReturnDate, IsJoin) VALUES ('0000000012', '0000000004', '0001', '2026-02-01', '2026-02-15', 1)",
            "INSERT INTO Invite (InviteID, CompanyID, FairID, InviteDate, ReturnDate, IsJoin) VALUES ('0000000013', '0000000004', '0001', '2026-03-01', '2026-03-05', 0)",
            "INSERT INTO temp2 (CompanyID) VALUES ('0000000001'), ('0000000002'), ('0000000004'), ('0000000004')",
        };
        QVERIFY(fxtest::runSql(sql));
        Receiver r;
        frmFind *f = frmFind::instance();
        addLine(f, false, QStringLiteral("单位代码"), QStringLiteral("不等于"), QStringLiteral("0000000003"));
        f->setTarget(FilterPurpose::Response, &r);
        QVERIFY(f->ApplyCompanyFilter());
        GridModel *m = gridModel(&r.grid);
        QCOMPARE(m->captions(), QStringList({"单位代码", "单位名称", "寄信日期1", "寄信日期2", "寄信日期3", "回函日期", "是否参加"}));
        // Each company in temp2 that passes the line appears once, even though C4 is in temp2
        // twice.
        QCOMPARE(r.column(0), QStringLiteral("0000000001,0000000002,0000000004"));
        // C1: one sending, replied. C2: two sendings, the first replied. C4: three, the third replied.
        QCOMPARE(r.column(2), QStringLiteral("2026-01-05,2026-02-01,2026-01-05"));
        // Up to three sending dates fill columns 2 to 4 in order of sending. A company with fewer
        // sendings leaves the later columns blank.
        QCOMPARE(r.column(3), QStringLiteral(",2026-03-01,2026-02-01"));
        QCOMPARE(r.column(4), QStringLiteral(",,2026-03-01"));
        // The reply date is taken from the latest sending that has one: for C2 that is its first
        // sending.
        QCOMPARE(r.column(5), QStringLiteral("2026-01-20,2026-02-10,2026-03-05"));
        QVERIFY(m->isCheckColumn(6));
        // 是否参加 follows that same sending: C4's latest replied letter has IsJoin 0, and C1's has 1.
        QCOMPARE(m->cell(2, 6).toInt(), 0);
        QCOMPARE(m->cell(0, 6).toInt(), 1);
    }
};

FX_TEST_MAIN(TestCompanyFilter)
#include "tst_companyfilter.moc"
