#include "fairs/frmBatch.h"
#include "fairs/Resources.h"
#include "fairs/frmActiveResource.h"
#include "platform/Dialogs.h"
#include "ui/EditableGrid.h"
#include "ui/FormDialog.h"
#include "ui/GridModel.h"
#include "ui/frmProcess.h"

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
    const int current = grid->currentRow();
    if (current < 0)
        return false;
    const int width = int(m_end->text().size());
    const QString fixed = m_fixed->text();

    if (!m_resources->beginBatch(grid->gridModel()->rowValues(current)))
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
    ProgressThrottle throttle;
    for (qint64 n = first; n <= last; ++n) {
        const QString code = Resources::batchCode(fixed, n, width);
        if (progress && throttle.due())
            progress->setProgress(int(std::lround(double(n - first) / double(last - first + 1) * 100.0)),
                                  QStringLiteral("正在处理") + code);
        // A refused row stays for the user to correct or drop; a row the database would not
        // take is not kept, and the run goes on; a failed database stops the run at once.
        const frmActiveResource::BatchRow result = m_resources->addBatchRow(code);
        if (result == frmActiveResource::BatchRow::Refused || result == frmActiveResource::BatchRow::Stopped) {
            complete = false;
            break;
        }
    }
    if (progress)
        progress->close();
    // The last commit may still fail: the run is then not complete either.
    if (!m_resources->endBatch())
        complete = false;
    grid->setBulkAdding(false);
    setEnabled(true);
    return complete;
}
