// Times the editable grid's pick-only company column on 100,000 companies: building the
// choices, opening the editor on a cell, opening its drop-down and picking by typing.
#include "Bench.h"
#include "BenchData.h"

#include "ui/EditableGrid.h"
#include "ui/GridModel.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <cstring>

namespace {

// Number of companies offered as choices. The 200 grid rows below use every 400th company, and the
// highest index, 199 × 400 = 79,600, stays below this count.
constexpr int kCompanies = 100000;

void run(const char *engine)
{
    // No database: the SQLite pass alone.
    if (std::strcmp(engine, "sqlite") != 0)
        return;
    // Each choice pairs a ten-digit zero-padded code with a name. For example, i = 0 gives
    // ("0000000001", "Company 1").
    QVector<QPair<QString, QString>> items;
    items.reserve(kCompanies);
    for (int i = 0; i < kCompanies; ++i)
        items.append({QString::number(i + 1).rightJustified(10, QLatin1Char('0')), QStringLiteral("Company %1").arg(i + 1)});

    EditableGrid grid;
    grid.resize(900, 600);
    grid.setColumns({QStringLiteral("单位"), QStringLiteral("参加形式"), QStringLiteral("备注")});
    QVector<QVector<QVariant>> rows;
    // The rows store codes, not names, so the column has to look each one up. Row 100 holds
    // items[40000], whose code is "0000040001".
    for (int i = 0; i < 200; ++i)
        rows.append({items.at(i * 400).first, QStringLiteral("主办"), QString()});
    grid.setRows(rows);
    QElapsedTimer t;
    // The timer covers only building the lookup and attaching it to column 0, not setColumns or
    // setRows.
    t.start();
    grid.setCodeNameColumn(0, std::make_shared<const CodeNameLookup>(items));
    const double build = benchMs(t);
    grid.show();
    QCoreApplication::processEvents();

    t.restart();
    // Row 100 of the company column, the one made pick-only above, becomes the current cell.
    grid.selectionModel()->setCurrentIndex(grid.model()->index(100, 0), QItemSelectionModel::ClearAndSelect);
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_F2);
    // The combo is whatever widget has focus after F2. If no editor opened, or it is not a
    // QComboBox, qobject_cast gives null and the bench reports it and stops.
    auto *combo = qobject_cast<QComboBox *>(QApplication::focusWidget());
    // Pending events are processed inside the timed span, so the editor's layout and painting
    // count toward "editor".
    QCoreApplication::processEvents();
    const double open = benchMs(t);
    if (!combo) {
        std::printf("editable grid: no editor opened\n");
        return;
    }
    t.restart();
    combo->showPopup();
    QCoreApplication::processEvents();
    const double popup = benchMs(t);
    combo->hidePopup();
    t.restart();
    // Typed one key at a time. The prefix "Company 9" fits many names (Company 9, 90, 9xxxx…).
    QTest::keyClicks(combo, QStringLiteral("Company 9"));
    const double typeAhead = benchMs(t);
    benchInfo("pick-only column of 100k companies: choices", engine, build);
    benchInfo("pick-only column of 100k companies: editor", engine, open);
    benchInfo("pick-only column of 100k companies: drop-down", engine, popup);
    benchInfo("pick-only column of 100k companies: type-ahead", engine, typeAhead);
}

} // namespace

FAIRDEX_BENCH("editablegrid", run);
