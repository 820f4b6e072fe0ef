#include "fairs/frmBatch.h"
#include "fairs/Resources.h"
#include "fairs/frmActiveResource.h"
#include "platform/Dialogs.h"
#include "ui/EditableGrid.h"
#include "ui/FormDialog.h"
#include "ui/GridModel.h"
#include "ui/frmProcess.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace {
// Runs longer than this show the progress window.
constexpr qint64 kLongRun = 200;
}

frmBatch::frmBatch(frmActiveResource *resources, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint), m_resources(resources)
{
    setObjectName(QStringLiteral("frmBatch"));
    setWindowTitle(QStringLiteral("批量生成资源设置"));
    m_fixed = new QLineEdit(this);
    m_fixed->setObjectName(QStringLiteral("txtFixed"));
    m_begin = new QLineEdit(this);
    m_begin->setObjectName(QStringLiteral("txtBegin"));
    m_end = new QLineEdit(this);
    m_end->setObjectName(QStringLiteral("txtEnd"));
    auto *fixedRow = new QWidget(this);
    auto *h = new QHBoxLayout(fixedRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(m_fixed);
    h->addWidget(new QLabel(QStringLiteral("此项可以不填"), fixedRow));
    QPushButton *ok = layOutFormDialog(this, {{QStringLiteral("资源代码固定部分"), fixedRow},
                                              {QStringLiteral("资源代码起始号"), m_begin},
                                              {QStringLiteral("资源代码终止号"), m_end}});
    ok->setText(QStringLiteral("确定"));
    ok->setDefault(false);
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (run())
            accept();
    });
}

bool frmBatch::run()
{
    auto warn = [](const QString &text) {
        msgBox(text, QStringLiteral("提示"), MsgIcon::Warning);
        return false;
    };
    if (m_begin->text().isEmpty())
        return warn(QStringLiteral("请输入一个起始号！"));
    if (m_end->text().isEmpty())
        return warn(QStringLiteral("请输入一个终止号！"));
    // Whole numbers: a text's value is the digits it begins with, 0 when none.
    const qint64 first = qMax<qint64>(0, Resources::leadingWholeNumber(m_begin->text()));
    const qint64 last = qMax<qint64>(0, Resources::leadingWholeNumber(m_end->text()));
    if (first >= last)
        return warn(QStringLiteral("终止号应大于起始号！"));

    EditableGrid *grid = m_resources->grid();
    // A row refused in an earlier run is still open: it must pass before a new run starts.
    if (grid->isOpen() && !grid->commit())
        return false;
    GridModel *model = grid->gridModel();
    const int current = grid->currentRow();
    if (current < 0)
        return false;
    QVector<QVariant> values = model->rowValues(current);
    const int width = int(m_end->text().size());
    const QString fixed = m_fixed->text();

    if (!m_resources->beginBatch())
        return false;
    frmProcess *progress = nullptr;
    if (last - first + 1 > kLongRun) {
        progress = new frmProcess(window());
        progress->setAttribute(Qt::WA_DeleteOnClose);
        progress->show();
    }
    setEnabled(false);
    grid->setBulkAdding(true);
    bool complete = true;
    int lastPercent = -1;
    QElapsedTimer shown;
    shown.start();
    for (qint64 n = first; n <= last; ++n) {
        const QString code = Resources::batchCode(fixed, n, width);
        if (progress) {
            const int percent = int(std::lround(double(n - first) / double(last - first + 1) * 100.0));
            if (percent != lastPercent || shown.elapsed() >= 50) {
                progress->setProgress(percent, QStringLiteral("正在处理") + code);
                lastPercent = percent;
                shown.restart();
            }
        }
        const int row = grid->addRow();
        if (row < 0) {
            complete = false;
            break;
        }
        grid->setCell(row, 0, code);
        for (int c = 1; c < values.size(); ++c)
            grid->setCell(row, c, values.at(c));
        if (!grid->commit()) {
            if (m_resources->lastRefusalWasCheck()) {
                // The refused row stays for the user to correct or drop.
                complete = false;
                break;
            }
            // A row the database would not take is not kept; the run goes on.
            grid->cancel();
        }
    }
    m_resources->endBatch();
    grid->setBulkAdding(false);
    setEnabled(true);
    if (progress)
        progress->close();
    return complete;
}
