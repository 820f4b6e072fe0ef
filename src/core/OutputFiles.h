#pragma once
#include <QString>

// The files the program writes for the user to open (workbooks, drawings) lie in a folder of
// the user's cache, under a name of their own. They hold the organisation's data as the data
// files do, so the folder and the files are the user's alone (700 and 600), whatever the
// umask and however the home folder was made.

// The path of a new, empty file in the cache's `folder`, named `stem` (of safe characters only),
// the time and, when needed, a number, with `suffix` (".xlsx"): claimed, so no other export
// can take the name, and readable and writable by the user only. Empty when no file could be
// made; *folderPath then names the folder it was tried in.
QString newOutputFile(const QString &folder, const QString &stem, const QString &suffix, QString *folderPath = nullptr);
