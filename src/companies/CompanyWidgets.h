#pragma once
#include "core/Sql.h"
#include "ui/CodeNameDelegate.h"

#include <QComboBox>
#include <QString>
#include <QVector>

#include <functional>

class QWidget;

// Gives an editable combo a code-and-name model and the settings a long list needs; with
// `showCodes` its list shows the code beside the name under headings.
CodeNameList *setLongListModel(QComboBox *combo, bool showCodes = false);

// The company box of every window and dialog: an editable combo of companies that costs nothing
// when its window opens, however many companies there are. The list is read when the user first
// drops it down (every company the box's condition admits), or narrowed to the names typed when
// the user presses Enter in it; every read, and every dropping of a long list, under the hourglass. Enter is the box's own
// key in every window: the companies whose names meet the box's name condition for the typed
// text are read; a single match is chosen (activated() is emitted for it, as for a choice from
// the list), and so is the one company whose whole name is the text typed; several drop the list
// under the text as typed; none is told ("没有此单位！") and leaves no empty list behind (the
// drop-down reads them again). What the user types while the list is open goes into
// the text, never to a row of the list, and so does a paste: a typed name is never replaced by a
// row the user did not choose. The drop-down offers only what Enter accepts (the box's condition
// for no text). comboCode gives the chosen company's code.
class CompanyCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit CompanyCombo(QWidget *parent = nullptr, bool showCodes = false);
    CodeNameList *companies() const { return m_companies; }
    // What Enter looks for, and what the drop-down offers (the condition for no text): the
    // condition on Company for the typed text. By default the name contains the text, taken
    // literally; an empty text lists every company.
    void setNameCondition(std::function<SqlStatement(const QString &text)> condition);
    // The companies narrowed by a condition in name order (by default, and always for every
    // company, in code order).
    void setNamesInOrder(bool byName) { m_byName = byName; }
    // Fills the list with the companies meeting `nameCondition` (none: every company), in code
    // order (or name order, see above), keeping the typed text; false, told, with the list as
    // it was, when the read fails.
    bool narrow(const SqlStatement &nameCondition);
    // Enter's work on the text shown: true when it chose a single company.
    bool chooseByText();
    // The code of the company the box shows: empty when the text is not the chosen company's
    // name (typed over, or nothing chosen).
    QString shownCode() const;
    // Empties the list: the next drop-down reads it again.
    void forget();
    // Shows a stored record's company, read through its key; a company no longer there shows
    // `name` and still gives its code. False (told, the list as it was) when the read fails.
    bool showCompany(const QString &code, const QString &name);
    bool isRead() const { return m_read; }
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setList(std::shared_ptr<const CodeNameLookup> companies);
    CodeNameList *m_companies = nullptr;
    std::function<SqlStatement(const QString &)> m_condition;
    bool m_read = false;
    bool m_byName = false;
};
