#pragma once
#include "fairs/FairOrganisers.h"
#include "ui/FieldBinding.h"
#include "ui/RecordWindow.h"

#include <QPair>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <memory>

class CodeNameLookup;
class EditableGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

// The fair window: every fair (FairInfo) in a list with its edit area on the first tab, the
// organisers of the list's current fair (manageinfo) on the second, and the current fair's
// logo. The open tab decides what most toolbar commands do.
class frmFairdex : public RecordWindow
{
    Q_OBJECT
public:
    enum Tab { FairTab = 0, OrganiserTab = 1 };

    explicit frmFairdex(QWidget *parent = nullptr);
    ~frmFairdex() override;

    void SaveRecord();
    void DeleteRecord();

    // Organisers of the list's current fair.
    void FillDetail();
    // Whether an organiser row may be stored, and its store (INSERT for the new row, UPDATE
    // of the row stored under strOldCompanyID otherwise).
    bool CheckDetail(int row, bool isNew);
    bool SaveDetail(int row, bool isNew);
    void DeleteDetail();
    // The logo of the fair whose code is in txtFairID.
    void DisplayMark();
    bool SaveMark(const QString &path);

    // The fair the list's current row names (empty when none).
    QString currentFairID() const;
    // The logo on view (null when none).
    QPixmap logo() const { return m_logo; }

protected:
    bool tabCommand(const QString &key, int tab) override;
    bool onNew() override;
    void onUndo() override;
    bool check() override;
    bool store() override;
    void onAbandonNew() override {}
    bool deleteBlockers(QStringList *reasons) override;
    bool confirmDelete() override;
    bool removeRecord() override;
    void afterDelete() override;
    void onRefresh() override;
    void afterRowChange() override;
    void onActivate() override;

private:
    // "单位 [name] 已存在！": the company already organises the fair.
    QString organiserTakenText(const QString &company) const;
    QWidget *buildFairTab();
    QWidget *buildOrganiserTab();
    void readVenues();
    void showVenueColumns(const QVector<QPair<QString, QString>> &venues);
    void reloadList();
    void setColumnWidths();
    void showLogo(const QPixmap &pix);
    void cmdUpdateImage_Click();
    void loadCompanies();
    void readEveryCompany();
    QString organiserCode(int row) const;
    FairOrganiser organiserAt(int row) const;

    QTabWidget *m_tabs = nullptr;
    QTableView *m_grid = nullptr;
    EditableGrid *m_detail = nullptr;
    QLabel *m_image = nullptr;
    QLineEdit *m_fairId = nullptr;
    QLineEdit *m_fairName = nullptr;
    QComboBox *m_scene = nullptr;
    QLineEdit *m_innerRent = nullptr;
    QLineEdit *m_outerRent = nullptr;
    std::shared_ptr<const CodeNameLookup> m_venueNames;
    std::unique_ptr<RecordBinding> m_binding;
    QPixmap m_logo;
    QString strGridSQL;
    QString strOldCompanyID;
    bool m_everyCompany = false; // the organiser picker holds every company
    bool m_listRead = false;     // the fair list was read by its last fill
    int m_deletedRow = -1;
};
