/*
 * Declares the company-level window, configured entirely by its static description.
 */
#pragma once
#include "codes/FlatListWindow.h"

// Company levels.
class frmCompanyClass : public FlatListWindow
{
    Q_OBJECT
public:
    explicit frmCompanyClass(QWidget *parent = nullptr);
    static FlatListDescription description();
};
