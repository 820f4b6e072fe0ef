#pragma once
#include "core/Sql.h"
#include "fairs/GeneratedTables.h"
#include "ui/FieldBinding.h"
#include "ui/RecordWindow.h"

#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// Where the activity-field and the resource-field windows differ.
struct FieldDefDescription
{
    QString className;                 // "frmActive"
    QString caption;                   // "活动定义"
    GeneratedTables::Kind kind = GeneratedTables::Kind::Detail;
    QString table;                     // "ActiveDef" (also the dictionary's table code)
    QString gridCaption;               // the list's caption, the title of its print
    bool hasRowSource = false;         // the 行来源 box
    QList<int> columnWidths;           // twips of the first columns; empty keeps the list's own
    bool refreshRefillsFilter = false; // "refresh" also fills the type filter's list again
    QString deleteQuestion;
    QString deleteErrorPlace;          // "023"
};

// The field definitions of one activity type: a type filter, the list of the type's
// definitions, the edit area, and "生成基本表", which makes the type's generated table. Every
// change of a definition runs together with the change of its column (GeneratedTables).
class FieldDefWindow : public RecordWindow
{
    Q_OBJECT
public:
    explicit FieldDefWindow(FieldDefDescription description, QWidget *parent = nullptr);
    ~FieldDefWindow() override;

    const FieldDefDescription &description() const { return m_description; }
    QTableView *grid() const { return listGrid(); }
    RecordBinding &binding() { return *m_binding; }
    // The type chosen in the filter ("" before a choice).
    QString filterType() const { return m_filterType; }
    // The list query of the current filter.
    SqlStatement strQuery() const;

    void SaveRecord() { runCommand(ToolKey::Save); }
    void DeleteRecord() { runCommand(ToolKey::Delete); }
    // Chooses a type in the filter as the user would.
    void chooseType(const QString &typeCode);
    // "生成基本表".
    void generateTable();

protected:
    bool onNew() override;
    void onUndo() override;
    bool check() override;
    bool store() override;
    void onAbandonNew() override {}
    bool confirmDelete() override;
    bool removeRecord() override;
    void onRefresh() override;
    void onActivate() override;
    void afterRowChange() override;

private:
    void fillTypeLists();
    void bindList();
    void dataTypeChosen(int index);
    void normalizeLength();

    FieldDefDescription m_description;
    std::unique_ptr<RecordBinding> m_binding;
    QComboBox *m_filter = nullptr;
    QComboBox *m_type = nullptr;
    QComboBox *m_dataType = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_length = nullptr;
    QPushButton *m_create = nullptr;
    QString m_filterType;
};

class frmActive : public FieldDefWindow
{
    Q_OBJECT
public:
    explicit frmActive(QWidget *parent = nullptr);
    static FieldDefDescription windowDescription();
};

class frmResource : public FieldDefWindow
{
    Q_OBJECT
public:
    explicit frmResource(QWidget *parent = nullptr);
    static FieldDefDescription windowDescription();
};
