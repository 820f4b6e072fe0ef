# First build only: a configuration database with one default SQLite account set whose
# data database is a copy of the template. Existing files are left alone. The set names its
# file relative to the home, so a moved or copied home still opens; both files hold data and
# are readable by their owner only.
set(cfg "${HOME}/Fairdex.cfg")
set(data "${HOME}/FairdexData.db")
if(NOT EXISTS "${data}")
  file(COPY_FILE "${HOME}/Fairdex.dat" "${data}")
  file(CHMOD "${data}" PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
if(NOT EXISTS "${cfg}")
  set(tmp "${cfg}.tmp")
  file(REMOVE "${tmp}")
  execute_process(COMMAND ${SQLITE3} -bail "${tmp}" INPUT_FILE "${CONFIG_SQL}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE "${tmp}")
    message(FATAL_ERROR "sqlite3 failed on ${CONFIG_SQL}: ${err}")
  endif()
  set(cs "DBQ=FairdexData.db;Driver={Microsoft Access Driver (*.mdb)};DriverId=281;FIL=MS Access;MaxBufferSize=2048;MaxScanRows=8;PageTimeout=5;SafeTransactions=0;Threads=3;UID=admin;UserCommitSync=Yes;")
  string(REPLACE "'" "''" cs_sql "${cs}")
  execute_process(COMMAND ${SQLITE3} -bail "${tmp}"
    "INSERT INTO SuitList(SuitID,SuitName,ConnectString,IsConnected,DBName,Driver,IsDefault,IsAccount) VALUES(1,'默认账套','${cs_sql}',0,'FairdexData.db','ACCESS',1,0);"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE "${tmp}")
    message(FATAL_ERROR "could not write the default account set: ${err}")
  endif()
  file(CHMOD "${tmp}" PERMISSIONS OWNER_READ OWNER_WRITE)
  file(RENAME "${tmp}" "${cfg}")
endif()
