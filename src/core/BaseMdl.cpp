/*
 * Puts each shared run-wide value back to how it starts: empty strings, a null date, false.
 */
#include "core/BaseMdl.h"

void resetGlobals()
{
    gOperatorID.clear();
    gOperatorName.clear();
    // A default-built QDate is null, which is the unset business date.
    gLoginDate = QDate();
    gCompanyName.clear();
    gBankName.clear();
    gBankAccount.clear();
    gFairID.clear();
    gFairName.clear();
    gIsDirector = false;
    gDrawingFile.clear();
    gWorkstation.clear();
    gConnectString.clear();
    gSelectCompany.clear();
}
