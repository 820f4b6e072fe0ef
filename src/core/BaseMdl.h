#pragma once
#include <QDate>
#include <QString>

// The values the whole program shares for one run. Each starts empty and is set by
// start-up, sign-in and the organisation window; nothing is saved at exit.
inline QString gOperatorID;     // signed-in operator
inline QString gOperatorName;
inline QDate gLoginDate;        // business date
inline QString gCompanyName;    // the organisation's own name, bank and account
inline QString gBankName;
inline QString gBankAccount;
inline QString gFairID;         // login fair
inline QString gFairName;
inline bool gIsDirector = false;
inline QString gDrawingFile;    // booth drawing last chosen in this run
inline QString gWorkstation;
inline QString gConnectString;  // current account set
inline QString gSelectCompany;  // company list mode

// Resets every value to its start (tests).
void resetGlobals();
