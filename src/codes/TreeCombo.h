#pragma once
#include <QVariantMap>
#include <QVector>
#include <QWidget>

#include <functional>

#include "ui/TreeMdl.h"

class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class RecordSet;

// A text box with a drop button and a drop-down code tree: the user picks one node without
// children by a double-click; the host reads the node's own code (`Value`) and name (`Text`).
// The tree is a popup window, so the control sits in a one-line layout cell like a text box.
// Sizes (`TextLeft`, `TextWidth`) are in twips.
class TreeCombo : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Value READ Value WRITE setValue)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(int CodeLength READ CodeLength WRITE setCodeLength)
    Q_PROPERTY(int TextLeft READ TextLeft WRITE setTextLeft)
    Q_PROPERTY(int TextWidth READ TextWidth WRITE setTextWidth)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
public:
    explicit TreeCombo(QWidget *parent = nullptr);

    // Builds the tree from the rows (full code, name, leaf flag), columns by position. A set
    // that could not be read leaves the tree empty (never the nodes of an earlier read) and the
    // box marked not read, as every list a fill leaves: the failure is told once per action,
    // a save of the window is refused until it is read, and `readAgain` is how 刷新 and
    // activation read it again. Gives whether the set was read.
    bool setDataSource(const RecordSet &rs, std::function<void()> readAgain = {});
    void setDataSource(const QVector<TreeRow> &rows);

    QString Value() const { return m_value; }
    void setValue(const QString &value);
    QString Text() const { return m_text; }
    void setText(const QString &text);
    int CodeLength() const { return m_codeLength; }
    void setCodeLength(int length);
    int TextLeft() const { return m_textLeft; }
    void setTextLeft(int twips);
    int TextWidth() const { return m_textWidth; }
    void setTextWidth(int twips);
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool on);
    void ControlResize();

    // The design-time settings as a host's saved form keeps them: values equal to their
    // defaults are left out; missing values read as the defaults.
    QVariantMap saveProperties() const;
    void loadProperties(const QVariantMap &bag);

    // What the user does: press the drop button; double-click a node.
    void dropDown();
    void chooseNode(QTreeWidgetItem *item);
    bool isTreeOpen() const;
    QTreeWidget *tree() const { return m_tree; }
    QLineEdit *textBox() const { return m_txt; }

signals:
    void Click();
    void Initialize();
    void Change();
    void OpenTree();
    void CloseTree();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeTree();
    void hideTree();
    void placeButton();
    void placeTree();

    QLineEdit *m_txt = nullptr;
    QToolButton *m_cmd = nullptr;
    QTreeWidget *m_tree = nullptr;
    int m_codeLength = 10;
    int m_textLeft = 0;
    int m_textWidth = 0;
    bool m_autoSize = false;
    bool m_hidingTree = false;
    QString m_value;
    QString m_text;
};
