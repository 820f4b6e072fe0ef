#pragma once
#include "companies/CompanyFilterReceiver.h"
#include "core/Sql.h"
#include "ui/ReadParts.h"
#include "ui/RecordWindow.h"

#include <memory>

class CodeNameDelegate;
class CompanyCombo;
class CodeNameLookup;
class NullableDateEdit;
class QProgressBar;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class RecordBinding;

// The invitation letters of the login fair: the letters with their search, the three company
// lists from which letters are sent, the replies, and the batch deletion.
class frmInvite : public RecordWindow, public CompanyFilterReceiver
{
    Q_OBJECT
public:
    enum Tab { LetterTab = 0, SelectionTab = 1 };

    explicit frmInvite(QWidget *parent = nullptr);
    ~frmInvite() override;

    // Reloads the letters with the search text and both date bounds.
    void RefreshInvite();
    void SaveRecord();
    void DeleteRecord();
    // Show the companies of temp1, invtemp2 and temp3 that still exist, in code order.
    void DisplayLst1();
    void DisplayLst2();
    void DisplayLst3();
    // The address labels of the chosen companies.
    void PrintInvite();

    // The commands of the buttons.
    void searchByName();    // Enter in txtSelectCompany: name only, no date bounds
    void orderByCompany();  // 按单位排序
    void orderByDate();     // 按日期排序
    void cmdUpdate_Click(); // 发邀请函
    void cmdJoin_Click();   // 回函参加
    void cmdNotJoin_Click();// 回函不参加

    // The query the grid returns to at each activation.
    const SqlStatement &baseQuery() const { return m_gridSql; }
    // The search: the name text always, the date bounds when asked for and set. Empty when a
    // bound's text is no date (told by its box).
    SqlStatement searchQuery(bool withDates) const;
    // The letters of the signed-in fair from `from` (whose letters are "i"), in this order.
    static ListQuery letterList(const QString &from, const QString &orderBy);

    void companyListChanged(FilterPurpose purpose, const QString &listSql) override;

protected:
    bool onNew() override;
    void onUndo() override;
    void onAbandonNew() override {}
    bool check() override;
    bool store() override;
    bool confirmDelete() override;
    bool removeRecord() override;
    void onRefresh() override;
    void onCommand(const QString &key) override;
    void afterRowChange() override;
    void showToday();
    void onActivate() override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildLetterTab();
    QWidget *buildSelectionTab();
    // The names of the codes the letters show.
    // The names of the coded columns: those the fair's letters name (letterNames), or the
    // short lists of fairs and operators.
    void loadLookups(bool letterNames);
    // Adds a name to a list of names (CodeColumnIndex) when its code is not there yet.
    void showNameOf(int list, const QString &code, const QString &name);
    // Fills temp1 with every active company, and shows them, when the window has not done so
    // since it opened; false when that failed (the user was told).
    bool takeCandidates();
    void bindLetters(const SqlStatement &query);
    void showCount();
    void fillPeople(const QString &companyId);
    void refillCompaniesByText();
    void reply(bool joins);
    // Runs statements of the lists in one transaction; a failure is reported.
    bool runListStatements(const QStringList &statements);
    // Puts the lists' companies back into their tables when a reopened connection lost them.
    bool restoreLists();
    void displayList(QTableView *list, const QString &table);
    void deleteSelected(QTableView *list, const QString &table, const QString &place);
    void setFairDependentEnabled(bool enabled);
    QString currentInviteId() const;

    std::unique_ptr<RecordBinding> m_binding;
    SqlStatement m_gridSql;
    bool m_hasFair = false;
    bool m_candidatesPending = false; // temp1 not yet filled with the candidates
    bool m_companyListPending = false; // the company box holds the row's company only
    bool m_lst1Candidates = false; // temp1 holds the candidates (not another list's companies)
    QStringList m_lastRead[3]; // the companies of each selection list as last read

    QLineEdit *m_search = nullptr;
    NullableDateEdit *m_begin = nullptr;
    NullableDateEdit *m_end = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_info = nullptr;
    QProgressBar *m_progress = nullptr;
    QLineEdit *m_inviteId = nullptr;
    CompanyCombo *m_company = nullptr;
    QComboBox *m_people = nullptr;
    QComboBox *m_fair = nullptr;
    QComboBox *m_operator = nullptr;
    NullableDateEdit *m_inviteDate = nullptr;
    NullableDateEdit *m_returnDate = nullptr;
    QCheckBox *m_isJoin = nullptr;
    QTableView *m_lst1 = nullptr;
    QTableView *m_lst2 = nullptr;
    QTableView *m_lst3 = nullptr;
    QList<QPushButton *> m_fairButtons; // disabled without a login fair
    CodeNameDelegate *m_dropCompany = nullptr;
    CodeNameDelegate *m_dropPeople = nullptr;
    CodeNameDelegate *m_dropFair = nullptr;
    CodeNameDelegate *m_dropOperator = nullptr;
    std::shared_ptr<const CodeNameLookup> m_names[4]; // company, person, fair, operator
};
