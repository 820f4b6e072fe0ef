// The participation confirmation notice of one participant.
#include "activities/documents/Documents.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Money.h"
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "ui/ExcelOutput.h"

using GeneratedTables::Kind;

namespace documents {

namespace {

// One activity of the participation. The line keys of its detail table begin with key, and
// typeName is empty when the type has no ActiveClass row, because the join is a LEFT JOIN and
// textOf turns Null into an empty text.
struct Activity
{
    QString key;  // CompanyActiveID
    QString type; // ActiveClassID
    QString typeName;
};

// Reads the activities of one participation key (company code followed by the fair id) in
// type-code order. That order sets the order of the blocks on the notice, and the count sets the
// progress range and ConfirmationNotice's return value.
QVector<Activity> activitiesOf(const QString &participation)
{
    QVector<Activity> list;
    const RecordSet rs = RecordSet::query(dataConnection(),
                                          QStringLiteral("SELECT a.CompanyActiveID, a.ActiveClassID, t.ActiveClassName "
                                                         "FROM companyactive a LEFT JOIN ActiveClass t ON t.ActiveClassID = a.ActiveClassID "
                                                         "WHERE a.FairCompanyID = ? ORDER BY a.ActiveClassID"),
                                          {participation});
    for (const auto &row : rs.rows())
        list.append({textOf(row.value(0)), textOf(row.value(1)), textOf(row.value(2))});
    return list;
}

// Returns the first column of the first row as Money, or a default Money when the query fails or
// yields no row.
Money firstMoney(const QString &sql, const QVariantList &params)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    return rs.ok() && !rs.isEmpty() ? Money::fromVariant(rs.value(0, 0)) : Money();
}

// Builds label, from-date, " 至 ", to-date from row 0 of the given result. An empty result still
// yields the label and the separator, e.g. "布展时间: 至 ".
QString span(const QString &label, const RecordSet &fair, const char *from, const char *to)
{
    const auto date = [&](const char *column) {
        return fair.isEmpty() ? QString() : textOf(fair.value(0, QLatin1String(column)));
    };
    return label + date(from) + QStringLiteral(" 至 ") + date(to);
}

// The block of one activity: its title, then its booked lines as a bordered table.
void activityBlock(wb::Worksheet &s, const Activity &a)
{
    const QString detail = GeneratedTables::tableName(Kind::Detail, a.type);
    const QString resource = GeneratedTables::tableName(Kind::Resource, a.type);
    // The title goes four rows below the count of used rows. With 16 used rows it lands on row 20,
    // so blocks stack in the order the caller passes them.
    const int title = s.usedRange().rowCount() + 4;
    s.setText(title, 2, a.typeName + QStringLiteral(" 确认"));
    // A type without both tables shows only its title and no table.
    if (detail.isEmpty() || resource.isEmpty())
        return;

    // The type's own fields, each under the name the program holds for it.
    QString fields;
    // The five fixed captions name the five fixed selected columns in order: amount falls under 数量
    // and volume under 金额. Each field added below appends one column and one caption together, so
    // the two stay paired.
    QStringList captions{QStringLiteral("资源代码"), QStringLiteral("资源名称"), QStringLiteral("数量"),
                         QStringLiteral("单价"), QStringLiteral("金额")};
    const RecordSet defs = RecordSet::query(
        dataConnection(), QStringLiteral("SELECT FieldCode, FieldName FROM ActiveDef WHERE ActiveClassID = ? ORDER BY FieldCode"),
        {a.type});
    for (const auto &row : defs.rows()) {
        const QString column = GeneratedTables::columnName(textOf(row.value(0)));
        // A field code with no column name is skipped for both the column and the caption.
        if (column.isEmpty())
            continue;
        fields += QStringLiteral(", a.") + column;
        captions << textOf(row.value(1));
    }
    // Each line's resource at the line's own fair: one code may exist at several fairs.
    const QString from = QStringLiteral(" FROM ") + detail + QStringLiteral(" a JOIN ") + resource
                         + QStringLiteral(" b ON a.ResourceID = b.ResourceID AND b.FairID = substr(a.ActiveDetailID, 11, 4) "
                                          "WHERE substr(a.ActiveDetailID, 1, 16) = ?");
    // The same FROM serves the rows and the count below. The line key carries its fair at
    // characters 11 to 14, so each line joins the resource of its own fair.
    const SqlStatement query(QStringLiteral("SELECT a.ResourceID, b.ResourceName, a.amount, a.Price, a.volume") + fields + from
                                 + QStringLiteral(" ORDER BY a.ActiveDetailID"),
                             {a.key});
    // Computed after the title is written, so the table starts three rows below it.
    const int table = s.usedRange().rowCount() + 3;
    const RecordSet count = RecordSet::query(dataConnection(), QStringLiteral("SELECT count(*)") + from, {a.key});
    // The box covers the header and the lines, at least one (empty) line.
    const int n = qMax(1, count.ok() && !count.isEmpty() ? count.value(0, 0).toInt() : 0);
    const wb::CellRange boxed(table, 2, table + n, 1 + int(captions.size()));
    s.select(boxed);
    DrawExcelBorders();
    QueryOutputToExcel(wb::cellAddress(table, 2), query, QStringLiteral("True"), captions);
}

} // namespace

int ConfirmationNotice(const Participant &p, QProgressBar *bar)
{
    DocumentRun run(bar);
    // The participation key selects this fair's activities, fee, receipts and stand lines.
    const QString participation = p.companyId + gFairID;
    const QVector<Activity> activities = activitiesOf(participation);
    GetExcel();
    wb::Workbook &book = gExcel->addWorkbook();
    book.setTitle(QStringLiteral("参展确认通知书"));
    // The bar runs from 0 to the activity count and is reset by run's destructor on every way out.
    run.showProgress(0, int(activities.size()));
    book.addSheet();
    book.renameSheet(book.activeIndex(), QStringLiteral("参展确认通知书"));
    wb::Worksheet &s = book.activeSheet();

    // The first person the company has stands for the contact and the fax.
    const RecordSet person = RecordSet::query(
        dataConnection(), QStringLiteral("SELECT PeopleName, Fax FROM people WHERE CompanyID = ? ORDER BY PeopleID LIMIT 1"),
        {p.companyId});
    // Empty when the person query failed or the company has no person.
    const auto personText = [&](int column) { return person.ok() && !person.isEmpty() ? textOf(person.value(0, column)) : QString(); };
    s.setText(2, 2, QStringLiteral("致:") + p.name);
    s.setText(3, 2, QStringLiteral("联系人:") + personText(0));
    s.setText(4, 2, QStringLiteral("传真:") + personText(1));
    s.setWrapText(wb::CellRange(3, 2, 4, 2), false);
    s.setText(5, 2, QStringLiteral("日期:") + dateText(gLoginDate));

    // The fee, the amount received, the stands and the samples all belong to this fair: an
    // exhibitor of earlier fairs is not told it has paid what it paid for those.
    const Money fee = firstMoney(QStringLiteral("SELECT sum(ShouldReceive) FROM companyactive WHERE FairCompanyID = ?"), {participation});
    // A receipt line belongs to the participation when its key's first 14 characters equal the
    // participation key.
    const Money received = firstMoney(
        QStringLiteral("SELECT sum(MinusShould) FROM receivedetail WHERE substr(ReceiveDetailID, 1, 14) = ?"), {participation});
    s.setText(7, 2, QStringLiteral("    贵单位参展费 ") + fee.format() + QStringLiteral(" 元,已收到 ") + received.format()
                        + QStringLiteral(" 元。"));
    s.setText(9, 2, QStringLiteral("现将有关贵单位的参展事项确认如下："));
    s.setText(10, 3, QStringLiteral("参展时间安排"));
    // One FairInfo row for the login fair. Without it every fair date and the party lines stay
    // empty after their labels.
    const RecordSet fair = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT SetBegin, SetEnd, FairDate, EndDate, CancelBegin, CancelEnd, PartyDate, PartyAddress "
                       "FROM FairInfo WHERE FairID = ?"),
        {gFairID});
    s.setText(11, 2, span(QStringLiteral("布展时间:"), fair, "SetBegin", "SetEnd"));
    s.setText(12, 2, span(QStringLiteral("展出时间:"), fair, "FairDate", "EndDate"));
    s.setText(13, 2, span(QStringLiteral("撤展时间:"), fair, "CancelBegin", "CancelEnd"));
    // The company's first sample record (lowest SampleID) at this fair gives the entry dates.
    const RecordSet sample = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT BeginDate, EndDate FROM SampleInfo WHERE CompanyID = ? AND FairID = ? ORDER BY SampleID LIMIT 1"),
        {p.companyId, gFairID});
    s.setText(14, 2, span(QStringLiteral("进馆时间:"), sample, "BeginDate", "EndDate"));
    s.setText(15, 2, QStringLiteral("开幕式招待酒会时间:") + (fair.isEmpty() ? QString() : textOf(fair.value(0, QStringLiteral("PartyDate")))));
    s.setText(16, 2, QStringLiteral("开幕式招待酒会地点:") + (fair.isEmpty() ? QString() : textOf(fair.value(0, QStringLiteral("PartyAddress")))));
    s.setShowGridlines(false);

    for (int k = 0; k < activities.size(); ++k) {
        // Stepping before block k shows k blocks done. The step after the loop fills the bar.
        run.step(k);
        activityBlock(s, activities[k]);
    }
    run.step(int(activities.size()));

    // The catalogue block starts four rows below everything written so far.
    const int c = s.usedRange().rowCount() + 4;
    // A company absent from the result, or a failed read, gives an empty CompanyEntry: every label
    // still prints, with no value.
    const CompanyEntry e = companyEntries({p.companyId}).value(p.companyId);
    s.setText(c, 2, QStringLiteral("会刊 确认"));
    s.setText(c + 2, 2, QStringLiteral("Activity/类别:"));
    // A stand list that cannot be read leaves its row empty, label included.
    if (const std::optional<QString> stands = StandNo(QStringLiteral("TableA01"), QStringLiteral("TableB01"), p.companyId))
        s.setText(c + 3, 2, QStringLiteral("Stand No./展位号:") + *stands);
    s.setText(c + 4, 2, QStringLiteral("单位英文名称:") + e.engName);
    s.setText(c + 5, 2, QStringLiteral("单位中文名称:") + e.companyName);
    s.setText(c + 6, 2, QStringLiteral("单位地址:") + e.address);
    s.setText(c + 7, 2, QStringLiteral("邮编:") + e.postCode);
    s.setText(c + 8, 2, QStringLiteral("电话:") + e.officeTel);
    s.setText(c + 9, 2, QStringLiteral("传真:") + e.fax);
    s.setText(c + 10, 2, QStringLiteral("Email:") + e.email);
    s.setText(c + 11, 2, QStringLiteral("网址:") + e.ip);
    s.setText(c + 12, 2, QStringLiteral("联系人:") + e.peopleName);
    s.setText(c + 13, 2, QStringLiteral("业务和产品介绍:"));
    s.setText(c + 14, 2, e.operation);
    // The description widens its merge a column at a time until it is 450 points wide.
    for (int j = 0; 2 + j <= wb::kMaxColumns; ++j) {
        const wb::CellRange description(c + 14, 2, c + 14, 2 + j);
        if (s.widthPoints(description) >= 450)
            break;
        s.select(description);
        s.merge(description);
        s.setVerticalAlignment(description, wb::VAlign::Top);
        s.setWrapText(description);
    }
    s.setText(c + 16, 2, QStringLiteral("以上内容确认无误，请回复。如未得到回复，则视为被确认。"));
    s.setText(c + 18, 2, QStringLiteral("签字人:"));
    gExcel->setVisible(true);
    ReleaseExcel();
    // The window uses this count to show the participant's last activity.
    return int(activities.size());
}

} // namespace documents
