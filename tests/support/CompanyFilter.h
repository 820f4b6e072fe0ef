#pragma once
#include "companies/frmFind.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

// The company filter outlives the window that opened it. A test that left it open closes it
// here with its cancel button, as the operator would, so the next test starts without one.
inline void closeCompanyFilter()
{
    frmFind *f = frmFind::existing();
    if (!f)
        return;
    auto *cancel = f->findChild<QPushButton *>(QStringLiteral("cmdCancel"));
    QVERIFY(cancel);
    cancel->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
