#pragma once
#include "codes/FlatListWindow.h"

// The activity types that fairs sell, defined once for all fairs.
class frmActiveClass : public FlatListWindow
{
    Q_OBJECT
public:
    explicit frmActiveClass(QWidget *parent = nullptr);
    static FlatListDescription windowDescription();
};
