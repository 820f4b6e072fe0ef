#pragma once
#include "core/Sql.h"
#include "core/WriteStep.h"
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

    // A run of rows made by the batch dialog from a model row (the grid's cells by position):
    // the type's fields, the codes taken and the insert are read and prepared once, the model's
    // cells checked and converted once; the rows go in write steps of a chunk of rows each,
    // each holding the fair under its lock.
    bool beginBatch(const QVector<QVariant> &model);
    enum class BatchRow {
        Stored,
        NotStored, // the database would not take it: shown, and the row is not kept
        Refused,   // the check refused it: shown, and the row stays pending in the grid
        Stopped,   // the database failed: the run stops; endBatch() tells how far it got
    };
    // The model row under a new code. A row that passes the check of a new row is stored at
    // once and joins the grid with the others stored (at the latest when the run ends); any
    // other goes through the grid (added, filled, committed) as a typed row does.
    BatchRow addBatchRow(const QString &code);
    // Ends the run: the last rows committed. After a database failure (a statement, a chunk's
    // commit) the grid is read again and one message says how many rows the run stored; false
    // then.
    bool endBatch();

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
    BatchRow addBatchRowThroughGrid(const QString &code);
    BatchRow storeBatchRow(const QString &code, bool alone);
    bool openBatchChunk();
    void endBatchChunk();
    bool endBatchBlock();
    void stopBatch(WriteStep::Outcome outcome, const QSqlError &error, const QString &refusal);
    void showBatchRows();

    EditableGrid *m_grid = nullptr;
    QComboBox *m_fair = nullptr;
    QComboBox *m_type = nullptr;
    QList<Resources::Field> m_fields; // the fields the grid's user columns were laid out for
    QString m_loadedFair;
    QSqlError m_fieldsFailure; // why the type's fields could not be read by the last list query
    QString m_rememberedCode;
    bool m_refusedByCheck = false;
    QSqlError m_saveFailure; // the database's failure of the last row the grid saved
    std::unique_ptr<Batch> m_batch;
};
