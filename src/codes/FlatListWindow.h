#pragma once
#include "ui/FieldBinding.h"
#include "ui/WindowHost.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>

class QAction;
class QGroupBox;
class QLineEdit;
class QTableView;
class QToolBar;

// What tells one flat code list window from another.
struct FlatListDescription
{
    struct Field
    {
        QString column;  // "SceneName": the box is "txt" + column
        QString label;   // "名称"
        QString kind;    // "Text" or "Numeric"
        int row = 0;     // edit-area row (venue layout); fields of one row sit side by side
        bool wide = false;
    };
    QString className;     // "frmScene"
    QString caption;       // "场馆维护"
    QString table;         // "SceneInfo" (also the dictionary's table code)
    QString codeColumn;    // "SceneID"
    int codeWidth = 2;
    QString gridCaption;   // "场馆清单"
    bool venueLayout = false; // grid across the top, edit area below (else grid left, edit right)
    QList<Field> fields;   // the code first, in tab order
    QString nameColumn;    // the venue name test on adding ("SceneName"); empty for none
    QString linkTable;     // the table whose rows refer to a code ("FairInfo")
    QString linkReason;    // "已有展会与之关联、"
    QString confirmText;
    bool deleteWhileAddingAbandons = true; // false: "delete" while adding does nothing
    QString deleteErrorPlace;              // "072": error box place of the delete command
};

// A record window over one flat code table: the list grid "gridList", the edit area "Frame1"
// and the toolbar "Toolbar1", bound through the field dictionary.
class FlatListWindow : public QWidget, public ToolbarCommands
{
    Q_OBJECT
public:
    explicit FlatListWindow(FlatListDescription description, QWidget *parent = nullptr);
    ~FlatListWindow() override;

    QAction *toolbarButton(const QString &key) const override;
    void Toolbar1_ButtonClick(QAction *button) override;
    // Runs the button of a key (as a click would); false when the toolbar has no such key.
    bool runCommand(const QString &key);

    void SaveRecord();
    void DeleteRecord();

    bool isAdding() const { return bIsAddNew; }
    QTableView *grid() const { return m_grid; }
    RecordBinding &binding() { return *m_binding; }
    const FlatListDescription &description() const { return m_spec; }

private:
    void load();
    void refresh();
    void rowChanged();
    void setColumnWidths();
    QLineEdit *box(const QString &column) const;
    void moveToRow(int row);

    FlatListDescription m_spec;
    QToolBar *m_toolbar = nullptr;
    QTableView *m_grid = nullptr;
    QGroupBox *m_frame = nullptr;
    std::unique_ptr<RecordBinding> m_binding;
    QString strGridSQL;
    bool bIsAddNew = false;
    bool m_appending = false;
};
