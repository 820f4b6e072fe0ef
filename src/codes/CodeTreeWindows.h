/*
 * Three window classes that differ only in the code-tree description each constructor passes to
 * CodeTreeWindow, plus the declaration of the function that registers them.
 */
#pragma once
#include "codes/CodeTree.h"

// Regions.
class frmArea : public CodeTreeWindow
{
    Q_OBJECT
public:
    explicit frmArea(QWidget *parent = nullptr) : CodeTreeWindow(areaTreeDescription(), parent) {}
};

// Sample categories.
class frmSampleClass : public CodeTreeWindow
{
    Q_OBJECT
public:
    explicit frmSampleClass(QWidget *parent = nullptr) : CodeTreeWindow(sampleClassTreeDescription(), parent) {}
};

// Company natures: at most five levels of two-character codes.
class frmCompanyType : public CodeTreeWindow
{
    Q_OBJECT
public:
    explicit frmCompanyType(QWidget *parent = nullptr) : CodeTreeWindow(companyTypeTreeDescription(), parent) {}
};

void registerCodeTreeWindows();
