#pragma once
#include <QDialog>

class QLineEdit;
class frmActiveResource;

// Makes a run of resources from the resource window's current row: each new code is a fixed
// part and a number, every other cell is the model row's. Each row gets the resource window's
// own check and storage.
class frmBatch : public QDialog
{
    Q_OBJECT
public:
    frmBatch(frmActiveResource *resources, QWidget *parent = nullptr);

    // 确定: the run. True when it ran to its last number.
    bool run();

private:
    frmActiveResource *m_resources;
    QLineEdit *m_fixed = nullptr;
    QLineEdit *m_begin = nullptr;
    QLineEdit *m_end = nullptr;
};
