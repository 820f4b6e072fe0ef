#pragma once
#include <QDialog>
#include <QPointer>

class NullableDateEdit;
class QRadioButton;
class frmInvite;

// "批量删除设置": deletes the letters of every fair sent within a date range, only those still
// without a reply or all of them, then has the invitation window reload its list.
class frmDelBatch : public QDialog
{
    Q_OBJECT
public:
    explicit frmDelBatch(frmInvite *owner);

    void cmdOk_Click();
    void cmdCancel_Click();

private:
    QPointer<frmInvite> m_owner;
    NullableDateEdit *m_begin = nullptr;
    NullableDateEdit *m_end = nullptr;
    QRadioButton *m_unanswered = nullptr;
};
