#pragma once
#include <QString>

// The program's home: the folder of the executable and its companion files
// (configuration, template, creation script, help). FAIRDEX_HOME points it elsewhere.
QString programHome();
QString homeFile(const QString &fileName);

// The program's title, used as the caption of boxes without a title of their own.
inline constexpr const char *kAppTitle = "Fairdex";
