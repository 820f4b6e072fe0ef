#pragma once
#include <QString>

class QTableView;

// What the window that opens the company filter wants from it, for one showing.
enum class FilterPurpose {
    Invitation,     // none named: the found active companies are appended to invtemp2
    CompanyQuery,   // 单位查询: temp2 refilled, the opener's company list shows the found companies
    Payment,        // 付款情况: temp2 refilled
    Response,       // 回函情况: temp2 refilled, the opener's grid shows the invitation responses
    History,        // 单位历次参展查询: the opener's grid shows the participation counts
    Report          // 报表综合查询: the opener receives a condition on its company alias c
};

// The name an opener gives the purpose (empty for the invitation delivery).
QString filterPurposeName(FilterPurpose purpose);

// Implemented by each window that opens the company filter; the filter delivers to it.
class CompanyFilterReceiver
{
public:
    virtual ~CompanyFilterReceiver() = default;
    // The grid the filter binds for a purpose: the company list (单位查询), gridReturn (回函情况),
    // gridHistory (单位历次参展查询); nullptr for the others.
    virtual QTableView *filterGrid(FilterPurpose purpose)
    {
        Q_UNUSED(purpose);
        return nullptr;
    }
    // Whether the found-companies list carries the column 是否有效 (the company window's does,
    // the visitor window's does not).
    virtual bool foundListShowsActive() const { return true; }
    // The report builder's condition on its company alias c (报表综合查询).
    virtual void setCompanyWhere(const QString &condition) { Q_UNUSED(condition); }
    // The delivery is done: the grid shows the found companies, temp2 or invtemp2 holds them.
    // listSql is the SELECT the grid was bound to (empty when no grid was bound).
    virtual void companyListChanged(FilterPurpose purpose, const QString &listSql)
    {
        Q_UNUSED(purpose);
        Q_UNUSED(listSql);
    }
};
