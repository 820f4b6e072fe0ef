#pragma once
#include <QDialog>
#include <QList>
#include <QPair>
#include <QVariant>

class QCheckBox;
class QChartView;
class QComboBox;
class QLineEdit;
class QRadioButton;

// The visits of all fairs, one fair or fairs found by name, counted per top-level region
// and drawn as a pie or as bars. A modal dialog of the visitor window, opened maximised.
class frmPersonalChart : public QDialog
{
    Q_OBJECT
public:
    explicit frmPersonalChart(QWidget *parent = nullptr);

    // Draws the chart by fair code: the chosen fair of cboFair, or every fair.
    void DisplayChart();
    // Draws the chart by fair name: fairs whose name contains the text.
    void displayByFairName(const QString &text);

    // The counts last drawn: region name and count, in region order.
    QList<QPair<QString, int>> counts() const { return m_counts; }
    QChartView *chartView() const { return m_view; }
    // Queries run so far (switching the chart type runs none).
    int queryCount() const { return m_queries; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void count(const QString &fairTerm, const QVariantList &params, bool joinFairs);
    void rebuildSeries();

    QRadioButton *m_optAll = nullptr;
    QRadioButton *m_optFair = nullptr;
    QRadioButton *m_optSelect = nullptr;
    QComboBox *m_fair = nullptr;
    QLineEdit *m_fairName = nullptr;
    QCheckBox *m_bar = nullptr;
    QChartView *m_view = nullptr;
    QList<QPair<QString, int>> m_counts;
    int m_queries = 0;
};
