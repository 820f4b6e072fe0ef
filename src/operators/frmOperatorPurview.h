#pragma once
#include "ui/RecordWindow.h"

#include <QList>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class RecordSet;

// Operators and their menu rights: adds, re-codes and deletes operators and sets their
// rights boxes. The administrator's row is never listed, so it cannot be changed here.
class frmOperatorPurview : public RecordWindow
{
    Q_OBJECT
public:
    explicit frmOperatorPurview(QWidget *parent = nullptr);

    QListWidget *list() const { return List1; }
    QLineEdit *codeBox() const { return txtOperatorID; }
    QLineEdit *nameBox() const { return txtOperatorName; }
    QCheckBox *box(const QString &column) const;
    // The code of the operator the edit area shows; it keys the next update.
    QString rememberedCode() const { return m_code; }

protected:
    void beforeCommand(const QString &key) override;
    bool onNew() override;
    void onAbandonNew() override;
    void onUndo() override;
    bool store() override;
    bool hasCurrentRecord() const override;
    bool confirmDelete() override;
    bool removeRecord() override;
    void onPrint() override {}
    void onHelp() override {}

private:
    void fillList();
    void choose(int row);
    void loadEntry(const QString &name);
    // The operator row read (its first row) in the edit area; nothing for none.
    void showEntry(const RecordSet &rs);
    void paintName(bool adding);
    bool insertRow();
    bool updateRow();
    // Takes an entry out of the list and chooses the one before it.
    void dropEntry(int row);

    QListWidget *List1 = nullptr;
    QLineEdit *txtOperatorID = nullptr;
    QLineEdit *txtOperatorName = nullptr;
    QList<QCheckBox *> m_boxes; // in catalogue order
    QString m_code;
};
