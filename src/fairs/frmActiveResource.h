#pragma once
#include "core/Sql.h"
#include "fairs/Resources.h"
#include "ui/RecordWindow.h"

#include <QSet>
#include <memory>

class EditableGrid;
class QComboBox;
class QPushButton;

// The priced resources one fair offers under one activity type: an editable row grid whose
// columns follow the type's resource fields. A row is checked and stored when it is left
// (CheckResource, SaveResource); it can be changed only at the login fair.
class frmActiveResource : public RecordWindow
{
    Q_OBJECT
public:
    explicit frmActiveResource(QWidget *parent = nullptr);
    ~frmActiveResource() override;

    EditableGrid *grid() const { return m_grid; }
    QString fairCode() const;
    QString typeCode() const;
    // The fair whose rows the grid shows.
    QString loadedFair() const { return m_loadedFair; }

    // Lays out the grid's columns for the type and gives the fair's list query (no ORDER BY);
    // empty for a type without resource fields.
    SqlStatement MakeResourceSQL(const QString &typeCode, const QString &fairId);
    // Reloads the grid from the two lists, ordered by code.
    void FillResource();
    // Checks the row being edited (else the current row); shows the refusal and says no.
    bool CheckResource(const QString &typeCode);
    // Stores a checked row: INSERT for the pending new row, else UPDATE of the remembered code.
    bool SaveResource(int row, bool isNew);
    void FillDefault(const QString &typeCode);
    // Command2: deletes the fair's resources of the type that nobody booked there.
    void deleteUnusedResources();

    // Choices as the user makes them in the two lists.
    void chooseFair(const QString &fairId);
    void chooseType(const QString &typeCode);
    // "按资源代码排序" / "按价格排序".
    void sortByCode();
    void sortByPrice();
    void openBatch();

    // A run of rows made by the batch dialog: the type's fields, the codes taken and the
    // insert are read and prepared once; the rows go in one transaction, committed in chunks.
    bool beginBatch();
    void endBatch();
    // Whether the last refused commit was refused by the check (else by the storage).
    bool lastRefusalWasCheck() const { return m_refusedByCheck; }

protected:
    bool onNew() override;
    void onUndo() override;
    bool check() override;
    bool hasCurrentRecord() const override;
    bool confirmDelete() override;
    bool removeRecord() override;
    void onRefresh() override;
    void afterRowChange() override;
    void onActivate() override;

private:
    struct Batch;
    void fillLists();
    void load(const QString &orderBy);
    void setEditableForFair();
    int rowOfCheck() const;
    bool refuse(const QString &text, const QString &title);
    bool codeTaken(const QString &typeCode, const QString &code, bool *failed);
    bool commitRow(int row, bool isNew);

    EditableGrid *m_grid = nullptr;
    QComboBox *m_fair = nullptr;
    QComboBox *m_type = nullptr;
    QList<Resources::Field> m_fields; // the fields the grid's user columns were laid out for
    QString m_loadedFair;
    QString m_rememberedCode;
    bool m_refusedByCheck = false;
    std::unique_ptr<Batch> m_batch;
};
