#pragma once
#include "ui/WindowHost.h"

#include <QMenu>
#include <QString>

// A main window stand-in for tests of child windows: opens nothing, records what the
// windows ask of it.
class FakeWindowHost : public WindowHost
{
public:
    QMenu menu;
    bool pasteEnabled = false;
    QString hint;
    int closedAll = 0;
    void clearRecords()
    {
        pasteEnabled = false;
        hint.clear();
        closedAll = 0;
    }
    QWidget *showChild(const QString &) override { return nullptr; }
    QWidget *findChild(const QString &) const override { return nullptr; }
    bool closeAllChildren() override
    {
        ++closedAll;
        return true;
    }
    QMenu *editMenu() const override { return const_cast<QMenu *>(&menu); }
    void setPasteEnabled(bool enabled) override { pasteEnabled = enabled; }
    void setHint(const QString &text) override { hint = text; }
};
