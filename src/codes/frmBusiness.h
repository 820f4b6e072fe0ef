/*
 * Declares the business-nature window, configured entirely by its static description.
 */
#pragma once
#include "codes/FlatListWindow.h"

// Business natures of people.
class frmBusiness : public FlatListWindow
{
    Q_OBJECT
public:
    explicit frmBusiness(QWidget *parent = nullptr);
    static FlatListDescription description();
};
