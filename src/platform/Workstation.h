#pragma once
#include <QString>

// This workstation's name as the system knows it: trimmed and upper-cased.
// Returns false when the machine gives no name.
bool readWorkstationName(QString *name);
QString normaliseWorkstationName(const QString &raw);
