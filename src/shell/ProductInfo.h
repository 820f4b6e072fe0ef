#pragma once
#include <QIcon>
#include <QString>

// The product's title as the windows show it, and the program's icon.
QString productTitle();
QIcon programIcon();
