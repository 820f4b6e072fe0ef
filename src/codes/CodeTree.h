#pragma once
#include "codes/CodeTreeTable.h"
#include "ui/RecordWindow.h"

#include <QSize>
#include <QSqlError>
#include <QTreeWidget>
#include <QWidget>

class RecordWrite;
class QAction;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;

// Everything in which the code-tree windows differ.
struct CodeTreeDescription
{
    QString className;
    QString caption;
    QSize designSize; // twips
    QSize treeSize;   // twips
    int treeLeft = 300; // twips
    CodeTreeTable table;
    QString rootText;

    // How "new" chooses the code of a new node: the largest own ID of the table plus one, or
    // the lowest free number under the current node. Natures let the user retype the last
    // segment of a code.
    enum class NewCode { LargestPlusOne, LowestFreeChild } newCode = NewCode::LargestPlusOne;
    bool codeEditable = false;

    // Controls: names, and the labels in front of them.
    QString codeBox, nameBox, fullNameBox, ownIdBox, parentBox, levelBox, leafCheck;
    QString codeLabel, nameLabel, fullNameLabel, ownIdLabel, parentLabel, levelLabel, leafCaption;
    QString frameCaption; // non-empty: full name, level and leaf flag sit in a disabled frame

    // Messages of the save check.
    QString msgCodeEmpty, msgCodeLength, msgNameEmpty, msgCodeDup, msgCodeLonger, msgFullNameDup;
    // Link test before a delete: rows of linkTable whose linkCol holds the own ID (or the full
    // code when the table has no own ID) refuse the delete.
    QString linkTable, linkCol, linkReason;
    QString msgHasChildren, msgConfirmDelete;

    QString printQuery, printTitle;

    // Error-box places; empty: the failure is silent. A failing database statement of a
    // command shows the box of `commandPlace`, or, when it is empty, "错误" and the
    // description in a plain box.
    QString commandPlace, treeKeyPlace, treeMousePlace, nameTypedPlace;
    QString hint; // status-bar hint on activation
    bool keyPreview = true;
    // The root shows no editable record: "save" does nothing there.
    bool saveIgnoresRoot = false;
    // "save" with code and name unchanged does nothing.
    bool saveSkipsUnchanged = false;
};

CodeTreeDescription areaTreeDescription();
CodeTreeDescription sampleClassTreeDescription();
CodeTreeDescription companyTypeTreeDescription();

// The tree of a code-tree window: a right click neither selects nor makes current the node
// under the pointer; releases report themselves so the window can run node selection.
class CodeTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;
signals:
    void pressed(Qt::MouseButton button);
    void released(Qt::MouseButton button, const QPoint &globalPos);
    void keyPressed();
    void keyReleased();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
};

// A code-tree maintenance window: the whole table as a tree under a fixed root, the current
// node in an edit area, and the commands new, undo, save, delete, cut, paste, refresh,
// print, help and return.
class CodeTreeWindow : public RecordWindow
{
    Q_OBJECT
public:
    explicit CodeTreeWindow(const CodeTreeDescription &desc, QWidget *parent = nullptr);
    const CodeTreeDescription &desc() const { return m_desc; }

    // The window's activation by the main window's workspace.
    void Form_Activate();
    // Makes the tree's selected node the current node and shows it.
    void TreeView1_Click();

    QString currentCode() const { return sCurCode; }
    QString cutCode() const { return sCutCode; }
    bool isAddingNew() const { return isAdding(); }
    QTreeWidget *tree() const;

protected:
    void beforeCommand(const QString &key) override;
    bool onNew() override;
    void onUndo() override;
    bool check() override;
    bool store() override;
    void onAbandonNew() override;
    bool hasCurrentRecord() const override { return !sCurCode.isEmpty(); }
    bool deleteBlockers(QStringList *reasons) override;
    bool confirmDelete() override;
    bool removeRecord() override;
    void onRefresh() override;
    void onPrint() override;
    void onCommand(const QString &key) override;
    void onActivate() override { Form_Activate(); }

private:
    void buildUi();
    void LoadTree();
    void reloadTree();
    // Empties the edit area's boxes and what they were read from.
    void clearBoxes();
    void nodeSelection();
    void startCommand();
    void cmdCut();
    void cmdPaste(const QString &mark);
    QString CheckNode();
    bool saveNew();
    bool saveEdit();
    // A full name another node holds refuses the save, read under its lock.
    void requireFreeFullName(RecordWrite &w, const QString &full) const;
    void nameTyped();
    void codeTyped();
    void treePressed(Qt::MouseButton button);
    void treeReleased(Qt::MouseButton button, const QPoint &globalPos);
    void treeKeyPressed();

    // Stored values.
    bool codeExists(const QString &code, bool *ok = nullptr) const;
    // True also when the test could not be read (with *failure set, when asked).
    bool hasStoredChildren(const QString &code, QSqlError *failure = nullptr) const;
    bool isLinked(const QString &code, QSqlError *failure = nullptr) const;
    QString parentCodeOf(const QString &code) const;
    bool computeFullName(QString *fullName, bool report = true);

    QTreeWidgetItem *node(const QString &code) const;
    QTreeWidgetItem *rootNode() const;
    void addRows(const QString &prefix);
    void closeCurrentPicture();
    void setPasteEnabled(bool enabled);
    void restoreLook(const QString &code);
    void reportDbFailure(const QSqlError &error);
    void setBox(const QString &name, const QString &text);
    QString box(const QString &name) const;
    void setLeafBox(bool leaf);
    bool leafBox() const;

    CodeTreeDescription m_desc;
    CodeTreeView *m_tree = nullptr;
    QWidget *m_editArea = nullptr;
    bool m_filling = false;

    QString sCurCode;
    QString sCurKey;
    QString sOldName;
    QString sOldFullName;
    int iCurLevel = 0;
    QString sCutCode;
    QString m_pasteMark; // the cut mark as it stood when the running command began
};
