# Companion files in the program's home: the template, the creation script, help pages,
# and on first build a configuration with one ready SQLite account set.
find_program(SQLITE3 sqlite3 REQUIRED)

set(schema_dir ${PROJECT_SOURCE_DIR}/schema)
# Both engines' table definitions come from schema/tables.def: the PostgreSQL creation script
# goes straight into the home, the SQLite source into the build tree.
set(FAIRDEX_SCHEMA_BUILD_DIR ${CMAKE_BINARY_DIR}/schema)
file(MAKE_DIRECTORY ${FAIRDEX_SCHEMA_BUILD_DIR} ${FAIRDEX_HOME_DIR})
add_custom_command(
  OUTPUT ${FAIRDEX_HOME_DIR}/Fairdex.SQL ${FAIRDEX_SCHEMA_BUILD_DIR}/template.sql
  COMMAND ${CMAKE_COMMAND} -DDEF=${schema_dir}/tables.def -DPG_OUT=${FAIRDEX_HOME_DIR}/Fairdex.SQL
          -DSQLITE_OUT=${FAIRDEX_SCHEMA_BUILD_DIR}/template.sql
          -P ${PROJECT_SOURCE_DIR}/cmake/MakeSchema.cmake
  DEPENDS ${schema_dir}/tables.def ${PROJECT_SOURCE_DIR}/cmake/MakeSchema.cmake
  COMMENT "Writing the creation script and the template source from tables.def")

add_custom_command(
  OUTPUT ${FAIRDEX_HOME_DIR}/Fairdex.dat
  COMMAND ${CMAKE_COMMAND} -DSQLITE3=${SQLITE3} -DOUT=${FAIRDEX_HOME_DIR}/Fairdex.dat
          "-DSOURCES=${FAIRDEX_SCHEMA_BUILD_DIR}/template.sql\;${schema_dir}/initial-rows.sql"
          -P ${PROJECT_SOURCE_DIR}/cmake/MakeSqlite.cmake
  DEPENDS ${FAIRDEX_SCHEMA_BUILD_DIR}/template.sql ${schema_dir}/initial-rows.sql ${PROJECT_SOURCE_DIR}/cmake/MakeSqlite.cmake
  COMMENT "Making the template database Fairdex.dat")

file(GLOB help_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/help/*)
add_custom_command(
  OUTPUT ${FAIRDEX_HOME_DIR}/help/.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FAIRDEX_HOME_DIR}/help
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources/help ${FAIRDEX_HOME_DIR}/help
  COMMAND ${CMAKE_COMMAND} -E touch ${FAIRDEX_HOME_DIR}/help/.stamp
  DEPENDS ${help_pages})

file(GLOB other_resources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.*)
set(copied_resources)
foreach(res IN LISTS other_resources)
  get_filename_component(fname ${res} NAME)
  add_custom_command(OUTPUT ${FAIRDEX_HOME_DIR}/${fname}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${res} ${FAIRDEX_HOME_DIR}/${fname}
    DEPENDS ${res})
  list(APPEND copied_resources ${FAIRDEX_HOME_DIR}/${fname})
endforeach()

# Never overwrites a user's configuration or data: the script checks before it makes anything.
add_custom_target(fairdex_home ALL
  DEPENDS ${FAIRDEX_HOME_DIR}/Fairdex.dat ${FAIRDEX_HOME_DIR}/Fairdex.SQL ${FAIRDEX_HOME_DIR}/help/.stamp
          ${copied_resources}
  COMMAND ${CMAKE_COMMAND} -DSQLITE3=${SQLITE3} -DHOME=${FAIRDEX_HOME_DIR}
          -DCONFIG_SQL=${schema_dir}/config.sql
          -P ${PROJECT_SOURCE_DIR}/cmake/MakeDefaultAccountSet.cmake
  VERBATIM)
