/*
 * Drives the program's msgBox through real Qt message boxes and checks the answer it returns. A
 * hook from answerNextMessageBox gets the box once it opens, records its buttons and presses one
 * by mouse or Return, and msgBox's result is then compared with kAnswers. The data functions
 * supply one row per button set, button and press method, plus one row per set whose default is
 * checked.
 */
#include "support/FxTest.h"
#include "support/RealMessageBox.h"

#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QMessageBox>

// The program's own message box: every button of every button set the program uses gives the
// answer of its caption, whether clicked or taken by Return; Return without moving to another
// button takes the set's default.
namespace {

// Gives the MsgResult each standard button must produce; it covers every button that appears in
// the sets below.
const QMap<QMessageBox::StandardButton, MsgResult> kAnswers = {
    {QMessageBox::Ok, MsgResult::Ok},       {QMessageBox::Cancel, MsgResult::Cancel}, {QMessageBox::Yes, MsgResult::Yes},
    {QMessageBox::No, MsgResult::No},       {QMessageBox::Retry, MsgResult::Retry},   {QMessageBox::Abort, MsgResult::Abort},
    {QMessageBox::Ignore, MsgResult::Ignore},
};

// Chooses whether the hook presses the button with the mouse or with the Return key.
enum How { Click, Return };

} // namespace

class TestMessageBox : public FxTestCase
{
    Q_OBJECT
private slots:
    void buttons_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("how");
        // Gives each button set the buttons it must show; YesNo and YesNoDefaultNo show the same
        // pair and differ only in their default. The 15 buttons listed, each pressed both ways,
        // give 30 rows.
        const QList<QPair<MsgButtons, QList<QMessageBox::StandardButton>>> sets = {
            {MsgButtons::Ok, {QMessageBox::Ok}},
            {MsgButtons::OkCancel, {QMessageBox::Ok, QMessageBox::Cancel}},
            {MsgButtons::YesNo, {QMessageBox::Yes, QMessageBox::No}},
            {MsgButtons::YesNoDefaultNo, {QMessageBox::Yes, QMessageBox::No}},
            {MsgButtons::YesNoCancel, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}},
            {MsgButtons::RetryCancel, {QMessageBox::Retry, QMessageBox::Cancel}},
            {MsgButtons::AbortRetryIgnore, {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}},
        };
        const char *setNames[] = {"Ok", "OkCancel", "YesNo", "YesNoCancel", "RetryCancel", "AbortRetryIgnore", "YesNoDefaultNo"};
        for (const auto &[set, shown] : sets)
            for (QMessageBox::StandardButton b : shown)
                for (How how : {Click, Return})
                    QTest::addRow("%s: %s, %s", setNames[int(set)],
                                  qPrintable(QMessageBox().addButton(b)->text().remove(QLatin1Char('&'))),
                                  how == Click ? "clicked" : "Return")
                        << int(set) << int(b) << int(how);
    }
    void buttons()
    {
        QFETCH(int, set);
        QFETCH(int, button);
        QFETCH(int, how);
        RealMessageBoxes real;
        QList<QMessageBox::StandardButton> shown;
        const auto seen = answerNextMessageBox([&](QMessageBox *box) {
            // The buttons on the box are recorded so the test can confirm that the pressed button
            // belongs to the set that was shown.
            for (QAbstractButton *b : box->buttons())
                shown << box->standardButton(b);
            QAbstractButton *target = box->button(QMessageBox::StandardButton(button));
            // If the button is missing, QVERIFY records the failure and returns from the hook
            // only, so nothing is pressed.
            QVERIFY(target);
            if (how == Click) {
                QTest::mouseClick(target, Qt::LeftButton);
            } else {
                // Focus goes to the button first, so that Return activates it and not the box's
                // default button.
                target->setFocus();
                QTest::keyClick(target, Qt::Key_Return);
            }
        });
        const MsgResult result = msgBox(QStringLiteral("是否真的要删除?"), QStringLiteral("提示"), MsgIcon::Question,
                                        MsgButtons(set));
        // seen->seen confirms that the hook actually received a box during msgBox, so a result
        // reached without a shown box fails here.
        QVERIFY(seen->seen);
        QCOMPARE(seen->text, QStringLiteral("是否真的要删除?"));
        QCOMPARE(seen->title, QStringLiteral("提示"));
        QVERIFY(shown.contains(QMessageBox::StandardButton(button)));
        // A button absent from kAnswers would compare against a default-constructed MsgResult.
        QCOMPARE(int(result), int(kAnswers.value(QMessageBox::StandardButton(button))));
    }

    // Return where the box opens: its default button.
    void defaults_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("answer");
        QTest::newRow("OK") << int(MsgButtons::Ok) << int(MsgResult::Ok);
        QTest::newRow("OK or Cancel") << int(MsgButtons::OkCancel) << int(MsgResult::Ok);
        QTest::newRow("Yes or No") << int(MsgButtons::YesNo) << int(MsgResult::Yes);
        QTest::newRow("Yes or No, No first") << int(MsgButtons::YesNoDefaultNo) << int(MsgResult::No);
    }
    void defaults()
    {
        QFETCH(int, set);
        QFETCH(int, answer);
        RealMessageBoxes real;
        // Return is sent to the box itself rather than to any button, so only the default button
        // can answer.
        const auto seen = answerNextMessageBox([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); });
        const MsgResult result = msgBox(QStringLiteral("?"), {}, MsgIcon::Question, MsgButtons(set));
        QVERIFY(seen->seen);
        QCOMPARE(int(result), answer);
    }
};

FX_TEST_MAIN_NODB(TestMessageBox)
#include "tst_messagebox.moc"
