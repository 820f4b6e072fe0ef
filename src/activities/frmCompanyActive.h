#pragma once
#include "activities/DetailLines.h"
#include "activities/documents/Documents.h"
#include "ui/RecordWindow.h"

#include <QSpinBox>

#include <memory>

class CodeNameDelegate;
class CodeNameLookup;
class EditableGrid;
class GridDropDown;
class GridModel;
class NullableDateEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Arrows that step through a list: each click reports a step, the box holds no value.
class UpDownArrows : public QSpinBox
{
    Q_OBJECT
public:
    explicit UpDownArrows(QWidget *parent = nullptr);
    void stepBy(int steps) override;

signals:
    void upClicked();
    void downClicked();

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

// The company-activity window: the login fair's participants (tab 0), each participant's
// activities with their money summary (tab 1) and the booked lines of an activity (tab 2).
class frmCompanyActive : public RecordWindow
{
    Q_OBJECT
public:
    explicit frmCompanyActive(QWidget *parent = nullptr);

    // Participants.
    bool CheckList();
    bool SaveList();
    void DeleteList();
    void FillList();
    // Activities.
    bool CheckActive();
    // The activities and the confirmers shown were read for the participant shown; told when not.
    bool activitiesReadForParticipant() const;
    void SaveActive();
    void DeleteActive();
    void DisplayActive();
    void ClearActive();
    void FillActive();
    void DisplayVolume();
    // Detail lines.
    bool CheckDetail();
    bool SaveDetail();
    void reportDetailProblem(const DetailLines::Problem &problem);
    void DeleteDetail();
    void FillDetail();
    void FillDefault(const QList<DetailQueries::ActivityField> &fields);

    // The participant documents and the booth drawing.
    void cmdConfirm_Click();
    void cmdCard_Click();
    void Command1_Click();
    void cmdCharge_Click();
    void CmdCad_Click();

    bool isAddingActivity() const { return bIsAddNew; }
    QString currentCompanyID() const { return sCurCompanyID; }
    QString currentDetailID() const { return sCurDetailID; }

protected:
    void beforeCommand(const QString &key) override;
    bool tabCommand(const QString &key, int tab) override;
    void afterRowChange() override;
    void onActivate() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildParticipantTab(QWidget *tab);
    void buildActivityTab(QWidget *tab);
    // The activity tab, made when it first shows or an action needs it (it is the costliest of
    // the tabs to make, and the participants open without it), then filled for the participant.
    void makeActivityTab();
    // The made activity tab for the participant shown: its people, its activities, its name.
    void fillActivityTab(const QString &companyName);
    bool activityTabMade() const { return txtCompanyActiveID != nullptr; }
    void buildDetailTab(QWidget *tab);
    // The detail lines' grid, made on first use.
    EditableGrid *lines();
    void newDetailRow();
    void filterByName();
    void participantRowChanged();
    void activityRowChanged();
    void detailRowChanged();
    // The detail lines of an activity (FillDetail: of the one shown).
    void fillDetailOf(const DetailLines::Activity &activity);
    // 刷新 on a tab (activation: on the participants'): its rows, and whatever is not read.
    void refreshOn(int tab);
    // The lines grid, once made, shows no lines read for the activity shown.
    bool linesNeedReading() const;
    // The resource picker of the detail lines, filled when the detail tab shows.
    void fillResources();
    void fillParticipants(const QString &sql, const QVariantList &params);
    // Every company, for the participant picker: read when it first opens, kept for the window.
    void readEveryCompany();
    // The people of the participant shown; with showActivity, the activity on show keeps its
    // confirmer in the refilled box.
    void fillPeopleLists(bool showActivity = true);
    // The confirmer of an activity row in the people box.
    void showConfirmer(GridModel *m, int row);
    void moveActivity(int step);
    void recomputeVolume(int row, int column, const QString &typed, bool report);
    // The stored participant of the current row ("" for none, or the pending new row).
    QString storedCompany() const;
    QString participationKey() const;
    QString activityType() const;
    DetailLines::Activity currentActivity() const;
    DetailLines::Line lineOfRow(int row) const;
    bool refuseWithoutFair();
    // The stored row a delete acts on, or -1: no row, the row being added (which is dropped
    // instead), or no login fair (refused).
    int storedRowToDelete(EditableGrid *grid);
    // The participants as the list shows them (filtered or not), in its order; the row being
    // added is not one.
    QVector<documents::Participant> listedParticipants() const;
    // The documents walk the list: its last row is current afterwards.
    void showLastParticipant();

    // Tab 0.
    QLineEdit *txtSelectCompany;
    EditableGrid *gridList;
    CodeNameDelegate *dropCompany;
    QPushButton *cmdConfirm;
    QPushButton *cmdCard;
    QPushButton *Command1;
    QPushButton *cmdCharge;
    QProgressBar *ProgressBar1;
    // Tab 1, through makeActivityTab().
    QWidget *m_activityPage = nullptr;
    QLineEdit *txtCompany = nullptr;
    QLineEdit *txtSum = nullptr;
    QTableView *gridActive = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLineEdit *txtCompanyActiveID = nullptr;
    QComboBox *cboActiveClassID = nullptr;
    QLineEdit *txtVolume = nullptr;
    QLineEdit *txtShouldReceive = nullptr;
    QLineEdit *txtDiscount = nullptr;
    QLineEdit *txtAlreadyReceive = nullptr;
    QLineEdit *txtNotReceive = nullptr;
    QComboBox *cboPeopleID = nullptr;
    NullableDateEdit *datConfirm = nullptr;
    QComboBox *cboOperator = nullptr;
    NullableDateEdit *datOperate = nullptr;
    QCheckBox *chkIsCharge = nullptr;
    QPlainTextEdit *txtRemark = nullptr;
    // Tab 2.
    QLineEdit *txtCompany1;
    QLineEdit *txtActiveClass;
    QWidget *m_detailPage = nullptr;
    EditableGrid *gridDetail = nullptr; // through lines()
    bool m_linesReadOnly = false;       // no login fair: the lines take no edits either
    GridDropDown *dropResource;
    GridDropDown *dropPerson;
    UpDownArrows *UpDown1;
    QPushButton *CmdCad;

    bool bIsAddNew = false;
    QString sCurCompanyID;
    QString sCurDetailID;
    QStringList m_detailFieldCodes; // field code of each user column of gridDetail
    std::shared_ptr<const CodeNameLookup> m_everyCompany; // read by the participant picker
    std::shared_ptr<const CodeNameLookup> m_activeClassNames;
    std::shared_ptr<const CodeNameLookup> m_operatorNames;
    // The picker's rows no longer match the activity or line: filled again when the detail tab
    // shows (a participant change on another tab reads no resources).
    bool m_resourcesStale = true;
    // The activity whose lines the detail tab shows, and whether they are still to be read
    // (a participant or activity change on another tab reads none).
    DetailLines::Activity m_detailActivity;
    bool m_detailStale = false;
    int m_linesFills = 0; // counts the fills of the lines: a refresh reads them once
    bool m_activityColumnsSet = false; // gridActive's code names and column kinds are given
    int m_busy = 0;                 // a row change is running: nested ones wait for it
};
