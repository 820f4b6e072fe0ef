/*
 * Declares the venue window, configured entirely by its static description.
 */
#pragma once
#include "codes/FlatListWindow.h"

// Venues.
class frmScene : public FlatListWindow
{
    Q_OBJECT
public:
    explicit frmScene(QWidget *parent = nullptr);
    static FlatListDescription description();
};
