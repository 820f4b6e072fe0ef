#pragma once
#include "ui/RecordWrite.h"
#include "ui/FieldBinding.h"
#include "ui/RecordWindow.h"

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
        QString column;  // "SceneName": the box is "txt" + column ("chk" + column for a check box)
        QString label;   // "名称" (a check box's own text)
        QString kind;    // "Text", "Numeric" or "Check"
        int row = 0;     // edit-area row (venue layout); fields of one row sit side by side
        bool wide = false;
        bool multiLine = false; // a "Text" field in a multi-line box
    };
    // Rows of `table` whose `column` (the code column when empty) holds the code refuse a
    // delete with `reason` ("已有展会与之关联、"); the reasons of all such tests are shown
    // together, in order.
    using Link = DeleteBlocker;
    QString className;     // "frmScene"
    QString caption;       // "场馆维护"
    QString table;         // "SceneInfo" (also the dictionary's table code)
    QString codeColumn;    // "SceneID"
    int codeWidth = 2;
    QString gridCaption;   // "场馆清单"
    bool venueLayout = false; // grid across the top, edit area below (else grid left, edit right)
    QList<Field> fields;   // the code first, in tab order
    QList<int> columnWidths; // twips of the first list columns; empty: the layout's own
    // Adding a record whose name already exists is refused with `nameTakenText` (the focus
    // goes to the name box); empty column: no such test.
    QString nameColumn;
    QString nameTakenText;
    QList<Link> links;
    QString confirmText;
    bool deleteWhileAddingAbandons = true; // false: "delete" while adding does nothing
    // false: "refresh" leaves adding only through the row change its repositioning causes
    bool refreshEndsAdding = true;
    QString deleteErrorPlace;              // "072": error box place of the delete command
    // A DELETE the database refuses shows the error box of deleteErrorPlace (else the
    // "操作没有取得成功" message).
    bool deleteFailureInErrorBox = false;
};

// A record window over one flat code table: the list grid "gridList", the edit area "Frame1"
// and the toolbar "Toolbar1", bound through the field dictionary.
class FlatListWindow : public RecordWindow
{
    Q_OBJECT
public:
    explicit FlatListWindow(FlatListDescription description, QWidget *parent = nullptr);
    ~FlatListWindow() override;

    void SaveRecord();
    void DeleteRecord();

    QTableView *grid() const { return listGrid(); }
    RecordBinding &binding() { return *m_binding; }
    const FlatListDescription &description() const { return m_description; }

protected:
    bool onNew() override;
    void onUndo() override;
    bool check() override;
    bool store() override;
    void onAbandonNew() override;
    bool deleteBlockers(QStringList *reasons) override;
    bool confirmDelete() override;
    bool removeRecord() override;
    void onRefresh() override;
    void afterRowChange() override;

private:
    QList<DeleteBlocker> blockers() const;
    QString currentCode() const;
    void load();
    void setColumnWidths();
    QLineEdit *box(const QString &column) const;

    FlatListDescription m_description;
    QGroupBox *m_frame = nullptr;
    std::unique_ptr<RecordBinding> m_binding;
    QString strGridSQL;
};
