#include "visitors/frmPersonalChart.h"
#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "platform/Dialogs.h"
#include "ui/Lists.h"
#include "ui/ReadParts.h"
#include "ui/WindowHelpers.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLegend>
#include <QLineEdit>
#include <QPieSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QValueAxis>
#include <QVBoxLayout>

namespace {
const QString kRowLabel = QStringLiteral("个人参观情况按地区分布");
} // namespace

frmPersonalChart::frmPersonalChart(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPersonalChart"));
    setWindowTitle(QStringLiteral("个人参观情况统计图"));
    setModal(true);

    m_optAll = new QRadioButton(QStringLiteral("对历次展会"), this);
    m_optAll->setObjectName(QStringLiteral("optAll"));
    m_optAll->setChecked(true);
    m_optFair = new QRadioButton(QStringLiteral("指定展会"), this);
    m_optFair->setObjectName(QStringLiteral("optFair"));
    m_fair = new QComboBox(this);
    m_fair->setObjectName(QStringLiteral("cboFair"));
    m_fair->setMinimumWidth(twips(4000));
    m_optSelect = new QRadioButton(QStringLiteral("按展会名称筛选"), this);
    m_optSelect->setObjectName(QStringLiteral("optSelect"));
    m_fairName = new QLineEdit(this);
    m_fairName->setObjectName(QStringLiteral("txtFairName"));
    m_bar = new QCheckBox(QStringLiteral("柱状图"), this);
    m_bar->setObjectName(QStringLiteral("chkBar"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("Command1"));
    m_view = new QChartView(this);
    m_view->setObjectName(QStringLiteral("Chart1"));
    m_view->setRenderHint(QPainter::Antialiasing);

    auto *top = new QHBoxLayout;
    top->addWidget(m_optAll);
    top->addWidget(m_optFair);
    top->addWidget(m_fair);
    top->addWidget(m_optSelect);
    top->addWidget(m_fairName);
    top->addWidget(m_bar);
    top->addStretch();
    top->addWidget(close);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(m_view, 1);

    FillCombo(m_fair, QStringLiteral("SELECT fairid, fairname FROM fairinfo"));
    m_fair->setCurrentIndex(-1);

    connect(m_fair, qOverload<int>(&QComboBox::activated), this, [this] {
        m_optFair->setChecked(true);
        DisplayChart();
    });
    // A choice reads again the fair list a failed read left empty, then counts.
    connect(m_optAll, &QRadioButton::clicked, this, [this] {
        readstate::readAgainUnread(this);
        if (m_optAll->isChecked())
            m_fair->setCurrentIndex(-1);
        DisplayChart();
    });
    // So do 指定展会 and a click on the fair list: the list to choose from is read first.
    connect(m_optFair, &QRadioButton::clicked, this, [this] { readstate::readAgainUnread(this); });
    m_fair->installEventFilter(this);
    onEnterKey(m_fairName, [this] {
        readstate::readAgainUnread(this);
        displayByFairName(m_fairName->text());
    });
    connect(m_bar, &QCheckBox::toggled, this, &frmPersonalChart::rebuildSeries);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    // A dialog over the whole screen, which the user may restore to its own size.
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(twips(12000), twips(8000));
    setWindowState(windowState() | Qt::WindowMaximized);
    DisplayChart();
}

bool frmPersonalChart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_fair && event->type() == QEvent::MouseButtonPress && !readstate::isRead(m_fair))
        readstate::readAgainUnread(this);
    return QDialog::eventFilter(watched, event);
}

void frmPersonalChart::DisplayChart()
{
    const QString fair = comboCode(m_fair);
    if (fair.isEmpty())
        count(QString(), {}, false);
    else
        count(QStringLiteral(" AND p.fairid = ?"), {fair}, false);
}

void frmPersonalChart::displayByFairName(const QString &text)
{
    count(QStringLiteral(" AND lower(f.fairname) LIKE lower(?) ESCAPE '\\'"),
          {QLatin1Char('%') + SqlLikeEscape(text) + QLatin1Char('%')}, true);
}

// One grouped query: every top-level region with the number of visits whose visitor's company
// lies in it or below it; a region without visits counts 0.
void frmPersonalChart::count(const QString &fairTerm, const QVariantList &params, bool joinFairs)
{
    const QString sql = QStringLiteral(
        "SELECT t.areaid, t.areaname, count(v.peopleid) FROM area t "
        "LEFT JOIN (SELECT p.peopleid, substr(a.areafullid, 1, 6) AS topid FROM personal p "
        "%1"
        "JOIN people e ON e.peopleid = p.peopleid "
        "JOIN company c ON c.companyid = e.companyid "
        "JOIN area a ON a.areaid = c.areaid WHERE 1 = 1%2) v ON v.topid = t.areaid "
        "WHERE length(t.areafullid) = 6 GROUP BY t.areaid, t.areaname, t.areafullid ORDER BY t.areafullid")
                            .arg(joinFairs ? QStringLiteral("JOIN fairinfo f ON f.fairid = p.fairid ") : QString(),
                                 fairTerm);
    ++m_queries;
    // Every visit is counted through its company: long on a large base.
    WaitCursor wait;
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    m_counts.clear();
    wait.release();
    // The counts stand for the choice they were read for; a failed read shows none (never
    // those of the choice before) and is told as every read is. The next choice reads again, and
    // so does a click that reads the dialog's lists again.
    QStringList choice{fairTerm};
    for (const QVariant &p : params)
        choice << p.toString();
    if (readstate::noteFill(m_view, rs.ok() ? QSqlError() : rs.error(), choice.join(QLatin1Char('\n')),
                            [this, fairTerm, params, joinFairs] { count(fairTerm, params, joinFairs); }))
        for (int i = 0; i < rs.count(); ++i)
            m_counts.append({rs.value(i, 1).toString(), rs.value(i, 2).toInt()});
    rebuildSeries();
}

void frmPersonalChart::rebuildSeries()
{
    auto *chart = new QChart;
    if (m_bar->isChecked()) {
        auto *series = new QBarSeries;
        for (const auto &c : m_counts) {
            auto *set = new QBarSet(c.first + QLatin1Char(' ') + QString::number(c.second));
            *set << c.second;
            series->append(set);
        }
        chart->addSeries(series);
        auto *axisX = new QBarCategoryAxis;
        axisX->append(kRowLabel);
        chart->addAxis(axisX, Qt::AlignBottom);
        series->attachAxis(axisX);
        auto *axisY = new QValueAxis;
        int top = 0;
        for (const auto &c : m_counts)
            top = qMax(top, c.second);
        // Whole numbers on whole ticks: counts are never fractions.
        const int topTick = qMax(1, top);
        axisY->setRange(0, topTick);
        axisY->setTickCount(topTick <= 10 ? topTick + 1 : 11);
        if (topTick > 10)
            axisY->applyNiceNumbers();
        axisY->setLabelFormat(QStringLiteral("%.0f"));
        chart->addAxis(axisY, Qt::AlignLeft);
        series->attachAxis(axisY);
    } else {
        auto *series = new QPieSeries;
        for (const auto &c : m_counts)
            series->append(c.first + QLatin1Char(' ') + QString::number(c.second), c.second);
        chart->addSeries(series);
    }
    chart->setTitle(kRowLabel);
    // A pie of zeros draws nothing: the legend still names every region.
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignRight);
    QChart *old = m_view->chart();
    m_view->setChart(chart);
    delete old;
}

