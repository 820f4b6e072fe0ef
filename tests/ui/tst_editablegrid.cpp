#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"

#include "core/CellStore.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A window with a three-column grid of three rows and a text box beside it; the commit hook
// answers as told and notes each call as "row:new".
struct Fixture
{
    QWidget window;
    EditableGrid *grid;
    QLineEdit *other;
    QStringList commits;
    bool accept = false;

    Fixture()
    {
        auto *layout = new QVBoxLayout(&window);
        grid = new EditableGrid(&window);
        other = new QLineEdit(&window);
        layout->addWidget(grid);
        layout->addWidget(other);
        grid->setColumns({QStringLiteral("单位"), QStringLiteral("参加形式"), QStringLiteral("备注")});
        grid->setRows({{"01", "主办", "a"}, {"02", "承办", "b"}, {"03", "协办", "c"}}, {"k1", "k2", "k3"});
        grid->setCommitHook([this](int row, bool isNew) {
            commits << QStringLiteral("%1:%2").arg(row).arg(isNew ? "new" : "old");
            return accept;
        });
        window.resize(500, 300);
    }
    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    QModelIndex at(int row, int column) const { return grid->model()->index(row, column); }
    void makeCurrent(int row, int column)
    {
        grid->selectionModel()->setCurrentIndex(at(row, column), QItemSelectionModel::ClearAndSelect);
    }
    // Opens the editor of a cell and types into it, as a user would.
    void type(int row, int column, const QString &text)
    {
        makeCurrent(row, column);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }
    QString text(int row, int column) const { return grid->gridModel()->cellText(row, column); }
};

} // namespace

class TestEditableGrid : public FxTestCase
{
    Q_OBJECT
private slots:
    void init() { scriptedDialogs().clear(); }

    // Rows shown from a read result keep each row's key through added, cancelled and removed
    // rows, and a later fill forgets them.
    void storedRowsKeepTheirKeys()
    {
        Fixture f;
        f.grid->setStoredRows(CellStore::fromRows(3, {{"01", "主办", "ka"}, {"02", "承办", "kb"}, {"03", "协办", "kc"}}), 2);
        const auto keys = [&] {
            QStringList all;
            for (int row = 0; row < f.grid->gridModel()->rowCount(); ++row)
                all << f.grid->rowKey(row).toString();
            return all;
        };
        QCOMPARE(keys(), QStringList({"ka", "kb", "kc"}));
        QCOMPARE(f.text(1, 1), QStringLiteral("承办"));
        QCOMPARE(f.grid->currentRow(), 0);

        f.makeCurrent(0, 0);
        QVERIFY(f.grid->removeCurrentRow());
        QCOMPARE(keys(), QStringList({"kb", "kc"}));
        QCOMPARE(f.text(0, 0), QStringLiteral("02"));
        QCOMPARE(f.grid->addRow(), 2);
        QCOMPARE(keys(), QStringList({"kb", "kc", ""}));
        f.grid->cancel();
        QCOMPARE(keys(), QStringList({"kb", "kc"}));
        f.grid->setStoredRows(CellStore::fromRows(3, {{"01", "主办", "ka"}, {"02", "承办", "kb"}}), 2);
        QCOMPARE(f.grid->addRow(), 2);
        f.grid->setRowKey(2, QStringLiteral("kz"));
        QCOMPARE(keys(), QStringList({"ka", "kb", "kz"}));

        f.grid->setStoredRows(CellStore::fromRows(3, {{"04", "参展", "kd"}}), 2);
        QCOMPARE(keys(), QStringList({"kd"}));
        f.grid->setRows({{"05", "参展", "x"}});
        QCOMPARE(keys(), QStringList({""}));
        QCOMPARE(f.grid->rowKey(5), QVariant());
    }

    // The headers are wide enough for their captions and row numbers as they change: a longer
    // caption, more digits, a larger font.
    void headersFitTheirCaptions()
    {
        Fixture f;
        QHeaderView *rows = f.grid->verticalHeader();
        QHeaderView *columns = f.grid->horizontalHeader();
        const auto fits = [](QHeaderView *h, const QString &text) {
            return (h->orientation() == Qt::Vertical ? h->sizeHint().width() : h->sectionSizeHint(0))
                > h->fontMetrics().horizontalAdvance(text);
        };
        QVERIFY(fits(rows, QStringLiteral("3")));
        QVector<QVector<QVariant>> many(12345, QVector<QVariant>{QStringLiteral("x")});
        f.grid->setRows(many);
        QVERIFY(fits(rows, QStringLiteral("12345")));
        const int narrow = columns->sectionSizeHint(0);
        const QString caption = QStringLiteral("参展单位的全称与代码");
        f.grid->gridModel()->setCaption(QStringLiteral("单位"), caption);
        QVERIFY(columns->sectionSizeHint(0) > narrow);
        QVERIFY(fits(columns, caption));
        QFont large = columns->font();
        large.setPointSizeF(large.pointSizeF() * 2);
        columns->setFont(large);
        rows->setFont(large);
        QVERIFY(fits(columns, caption));
        QVERIFY(fits(rows, QStringLiteral("12345")));
    }

    // A refused commit keeps the row current and open, however the move is asked for; the
    // text still in the editor has reached the model when the hook runs.
    void refusedCommitKeepsTheRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << "click";
        QTest::newRow("key") << "key";
        QTest::newRow("code") << "code";
    }
    void refusedCommitKeepsTheRow()
    {
        QFETCH(QString, how);
        Fixture f;
        QVERIFY(f.show());
        QString seen;
        f.grid->setCommitHook([&](int row, bool isNew) {
            f.commits << QStringLiteral("%1:%2").arg(row).arg(isNew ? "new" : "old");
            seen = f.text(row, 2);
            return f.accept;
        });
        f.type(0, 2, QStringLiteral("xy"));
        auto move = [&] {
            if (how == QLatin1String("click"))
                QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, f.grid->visualRect(f.at(2, 0)).center());
            else if (how == QLatin1String("key"))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            else
                setGridCurrentRow(f.grid, 2);
        };
        move();
        QCOMPARE(f.commits, QStringList{"0:old"});
        QCOMPARE(seen, QStringLiteral("xy"));
        QCOMPARE(f.grid->currentRow(), 0);
        QCOMPARE(f.grid->openRow(), 0);
        f.accept = true;
        move();
        QCOMPARE(f.commits, (QStringList{"0:old", "0:old"}));
        QCOMPARE(f.grid->currentRow(), how == QLatin1String("key") ? 1 : 2);
        QVERIFY(!f.grid->isOpen());
        // Leaving a row nobody changed stores nothing.
        setGridCurrentRow(f.grid, 0);
        QCOMPARE(f.commits.size(), 2);
        QCOMPARE(f.text(0, 2), QStringLiteral("xy"));
    }

    // Enter moves on as Tab does; in the last column it commits the row and goes on to the
    // next row; a refusal there stays put.
    void enterActsAsTab()
    {
        Fixture f;
        QVERIFY(f.show());
        f.type(1, 0, QStringLiteral("09"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(f.grid->currentIndex(), f.at(1, 1));
        QCOMPARE(f.text(1, 0), QStringLiteral("09"));
        QVERIFY(f.commits.isEmpty());
        // The editor opens on the next cell: Enter again moves again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(f.grid->currentIndex(), f.at(1, 2));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(f.commits, QStringList{"1:old"});
        QCOMPARE(f.grid->currentIndex(), f.at(1, 2));
        f.accept = true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        QCOMPARE(f.commits, (QStringList{"1:old", "1:old"}));
        QCOMPARE(f.grid->currentIndex(), f.at(2, 0));
    }

    // The focus going to another control of the window commits; a refusal brings it back. A
    // message box the hook shows is no leaving of the grid.
    void focusLossCommits()
    {
        Fixture f;
        QVERIFY(f.show());
        f.grid->setCommitHook([&](int row, bool) {
            f.commits << QString::number(row);
            QWidget box; // the check's own message box
            box.show();
            box.activateWindow();
            QApplication::processEvents();
            return f.accept;
        });
        f.type(0, 2, QStringLiteral("z"));
        f.other->setFocus();
        QApplication::processEvents();
        QCOMPARE(f.commits, QStringList{"0"});
        QTRY_VERIFY(f.window.focusWidget() == f.grid || f.grid->isAncestorOf(f.window.focusWidget()));
        QVERIFY(f.grid->isOpen());
        f.accept = true;
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // The refused row is not checked again by the next focus change (the click after
        // the box), only after a new edit or by an explicit commit.
        f.other->setFocus();
        QApplication::processEvents();
        QCOMPARE(f.commits, QStringList{"0"});
        QVERIFY(f.grid->isOpen());
        f.type(0, 2, QStringLiteral("y"));
        f.other->setFocus();
        QApplication::processEvents();
        QCOMPARE(f.commits, (QStringList{"0", "0"}));
        QVERIFY(!f.grid->isOpen());
    }

    // One pending new row at most; cancel drops it, or the edits of an existing row.
    void newRowAndCancel()
    {
        Fixture f;
        const int row = f.grid->addRow();
        QCOMPARE(row, 3);
        QCOMPARE(f.grid->addRow(), 3);
        QCOMPARE(f.grid->model()->rowCount(), 4);
        QCOMPARE(f.grid->pendingNewRow(), 3);
        f.grid->cancel();
        QCOMPARE(f.grid->model()->rowCount(), 3);
        QVERIFY(!f.grid->isOpen());
        QCOMPARE(f.grid->currentRow(), 2);

        // Added, set and committed from code.
        f.accept = true;
        QCOMPARE(f.grid->addRow(), 3);
        QVERIFY(f.grid->setCell(3, 0, QStringLiteral("04")));
        QVERIFY(f.grid->commit());
        QCOMPARE(f.commits, QStringList{"3:new"});
        QCOMPARE(f.grid->pendingNewRow(), -1);
        f.grid->setRowKey(3, QStringLiteral("k4"));
        QCOMPARE(f.grid->rowKey(3), QVariant(QStringLiteral("k4")));
        QCOMPARE(f.grid->rowKey(0), QVariant(QStringLiteral("k1")));

        // A refused commit keeps "new" from adding a second row.
        f.accept = false;
        f.grid->setCell(1, 2, QStringLiteral("changed"));
        QCOMPARE(f.grid->addRow(), -1);
        QCOMPARE(f.grid->model()->rowCount(), 4);
        f.grid->cancel();
        QCOMPARE(f.text(1, 2), QStringLiteral("b"));

        // A row goes without a question; the delete hook may refuse.
        QStringList removed;
        f.grid->setDeleteHook([&](int r) { return removed << QString::number(r), r != 0; });
        f.makeCurrent(0, 0);
        QVERIFY(!f.grid->removeCurrentRow());
        f.makeCurrent(1, 0);
        QVERIFY(f.grid->removeCurrentRow());
        QCOMPARE(removed, (QStringList{"0", "1"}));
        QCOMPARE(f.grid->model()->rowCount(), 3);
        QCOMPARE(f.grid->rowKey(1), QVariant(QStringLiteral("k3")));
        QVERIFY(scriptedDialogs().calls.isEmpty());
    }

    // A code->name column shows names, stores the picked code, and cannot take typed text;
    // locked and read-only cells cannot be edited; each keystroke reaches the change hook.
    void pickOnlyLockedAndHooks()
    {
        Fixture f;
        QVERIFY(f.show());
        f.grid->setCodeNameColumn(0, std::make_shared<const CodeNameLookup>(
                                         QVector<QPair<QString, QString>>{{"01", "Alpha"}, {"02", "Beta"}, {"03", "Gamma"}}));
        QCOMPARE(f.at(1, 0).data().toString(), QStringLiteral("Beta"));
        f.grid->gridModel()->setCell(2, 0, QStringLiteral("99"));
        QCOMPARE(f.at(2, 0).data().toString(), QStringLiteral("99"));
        f.makeCurrent(0, 0);
        f.grid->setFocus();
        QTest::keyClick(f.grid, Qt::Key_F2);
        auto *combo = qobject_cast<QComboBox *>(QApplication::focusWidget());
        QVERIFY(combo);
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->currentText(), QStringLiteral("Alpha"));
        QTest::keyClicks(combo, QStringLiteral("G"));
        QCOMPARE(combo->currentText(), QStringLiteral("Gamma"));
        QTest::keyClick(combo, Qt::Key_Return);
        QCOMPARE(f.grid->gridModel()->cell(0, 0), QVariant(QStringLiteral("03")));
        QCOMPARE(f.grid->currentIndex(), f.at(0, 1));
        QCOMPARE(f.grid->openRow(), 0);
        f.grid->cancel();

        f.grid->setColumnLocked(2);
        QVERIFY(!(f.at(0, 2).flags() & Qt::ItemIsEditable));
        QVERIFY(f.at(0, 1).flags() & Qt::ItemIsEditable);

        QStringList typed;
        f.grid->setTextChangeHook([&](int row, int column, const QString &text) {
            typed << QStringLiteral("%1,%2=%3").arg(row).arg(column).arg(text);
        });
        f.grid->setComboColumn(1, {QStringLiteral("主办"), QStringLiteral("承办")});
        f.makeCurrent(1, 1);
        f.grid->setFocus();
        QTest::keyClick(f.grid, Qt::Key_F2);
        QWidget *focus = QApplication::focusWidget();
        auto *choices = qobject_cast<QComboBox *>(focus);
        if (!choices && focus)
            choices = qobject_cast<QComboBox *>(focus->parentWidget());
        QVERIFY(choices && choices->isEditable());
        QCOMPARE(choices->count(), 2);
        QLineEdit *line = choices->lineEdit();
        line->clear();
        QTest::keyClicks(line, QStringLiteral("co"));
        QCOMPARE(typed, (QStringList{"1,1=c", "1,1=co"}));
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(f.text(1, 1), QStringLiteral("co"));
        f.grid->cancel();

        f.grid->setReadOnly(true);
        QVERIFY(!(f.at(0, 0).flags() & Qt::ItemIsEditable));
        f.makeCurrent(0, 1);
        QTest::keyClick(f.grid, Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), f.grid);
    }

    // A code typed into a pick-only cell takes the item it names, never a neighbour the box's
    // search stopped on: a code the list does not hold (a resource booked meanwhile, say) goes
    // into a code cell as typed, for the row's check to tell. In a list of names the first
    // letters of a name still pick it.
    void typedCodeNeverTakesANeighbour_data()
    {
        QTest::addColumn<bool>("names"); // the code->name column, else a drop-down of codes
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("listed code") << false << "A03" << "A03";
        QTest::newRow("listed code, other case") << false << "a03" << "A03";
        QTest::newRow("code between two listed") << false << "A02" << "A02";
        QTest::newRow("code that a listed one begins with") << false << "B00005" << "B00005";
        QTest::newRow("first characters of a listed code") << false << "A0" << "A0";
        QTest::newRow("code of a name") << true << "02" << "02";
        QTest::newRow("whole name, other case") << true << "beta" << "02";
        QTest::newRow("first letters of a name") << true << "Ga" << "03";
        // In a names list a text that names nothing leaves the cell as it was.
        QTest::newRow("name not listed") << true << "Bx" << "01";
        QTest::newRow("code not listed") << true << "04" << "01";
    }
    void typedCodeNeverTakesANeighbour()
    {
        QFETCH(bool, names);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Fixture f;
        QVERIFY(f.show());
        auto *codes = new GridDropDown(f.grid);
        codes->setColumns({QStringLiteral("资源代码"), QStringLiteral("资源名称")});
        codes->setRows({{"A01", "标准展位"}, {"A03", "标准展位"}, {"B00001", "标准展位"}, {"B000050", "标准展位"}});
        if (names)
            f.grid->setCodeNameColumn(0, std::make_shared<const CodeNameLookup>(
                                             QVector<QPair<QString, QString>>{{"01", "Alpha"}, {"02", "Beta"}, {"03", "Gamma"}}));
        else
            f.grid->setDropDownColumn(0, codes);
        // Row 0 holds "01": Alpha among the names, missing from the codes.
        f.makeCurrent(0, 0);
        f.grid->setFocus();
        QTest::keyClick(f.grid, Qt::Key_F2);
        auto *box = qobject_cast<QComboBox *>(QApplication::focusWidget());
        QVERIFY(box);
        QTest::keyClicks(box, typed);
        // The box shows what was typed when it names no item.
        if (box->currentIndex() < 0)
            QCOMPARE(box->placeholderText(), typed);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(f.grid->gridModel()->cell(0, 0).toString(), stored);
        QCOMPARE(f.grid->openRow(), stored == QStringLiteral("01") ? -1 : 0);
        if (!names)
            QCOMPARE(f.grid->chosenRow(0).value(0), codes->rowOf(stored) >= 0 ? stored : QString());
    }

    // A new row the user typed nothing into (defaults from code do not count) goes unchecked
    // when left for another row or another control; one with typing is checked as ever.
    void untouchedNewRowGoesUnchecked_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("toOtherControl");
        QTest::newRow("untouched, another row") << false << false;
        QTest::newRow("untouched, another control") << false << true;
        QTest::newRow("typed, another row") << true << false;
        QTest::newRow("typed, another control") << true << true;
    }
    void untouchedNewRowGoesUnchecked()
    {
        QFETCH(bool, typed);
        QFETCH(bool, toOtherControl);
        Fixture f;
        QVERIFY(f.show());
        const int row = f.grid->addRow();
        QVERIFY(f.grid->setCell(row, 1, QStringLiteral("主办"))); // a default from code
        f.grid->beginTyping(row);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.grid));
        QCOMPARE(f.grid->currentIndex(), f.at(row, 0));
        if (typed) {
            QTest::keyClicks(f.grid, QStringLiteral("9")); // opens the editor with the key
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(f.grid->isUntouchedNewRow(), !typed);
        if (toOtherControl)
            QTest::mouseClick(f.other, Qt::LeftButton);
        else
            QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, f.grid->visualRect(f.at(0, 0)).center());
        if (typed) {
            QCOMPARE(f.commits, QStringList{"3:new"});
            QCOMPARE(f.grid->model()->rowCount(), 4);
            QCOMPARE(f.text(3, 0), QStringLiteral("9"));
        } else {
            QCOMPARE(f.commits, QStringList());
            QCOMPARE(f.grid->model()->rowCount(), 3);
            QCOMPARE(f.grid->pendingNewRow(), -1);
        }
    }
};

FX_TEST_MAIN_NODB(TestEditableGrid)
#include "tst_editablegrid.moc"
