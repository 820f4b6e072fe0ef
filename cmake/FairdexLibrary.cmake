# One library per src/ folder, made of every source file in it.
# fairdex_library(<name> DEPS <libs...>)
#
# The libraries are shared: every test program then links only its own object and small
# import stubs instead of a static copy of the whole program. Windows still register
# through the explicit registerAllWindows(), so nothing relies on static initialisers.
set(FAIRDEX_LIBRARY_KIND SHARED CACHE STRING "SHARED or STATIC libraries for the src/ folders")

# Common precompiled Qt headers. The first library that has sources compiles them; the
# others reuse that header (they all build with the same options).
set(FAIRDEX_PCH_HEADER ${CMAKE_CURRENT_LIST_DIR}/QtPch.h)
set(FAIRDEX_PCH_OWNER "" CACHE INTERNAL "")

function(fairdex_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(has_sources TRUE)
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// This area has no sources yet.\n")
    set(srcs ${stub})
    set(has_sources FALSE)
  endif()
  add_library(fx_${name} ${FAIRDEX_LIBRARY_KIND} ${srcs})
  target_include_directories(fx_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(fx_${name} PUBLIC ${ARG_DEPS}
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::Network)
  target_compile_options(fx_${name} PRIVATE -Wall -Wextra)
  # No per-library export macro (symbols are all visible): the libraries then compile with
  # identical options and can share one precompiled header.
  set_target_properties(fx_${name} PROPERTIES DEFINE_SYMBOL "")
  # The sources compile in batches of eight, each batch one translation unit: loading the
  # precompiled headers and emitting the Qt templates and inline functions every file uses
  # then happens once per batch instead of once per file, which was most of a library's
  # build. A file's own helpers (static, or in an unnamed namespace) therefore need names
  # no other file of the same library uses for its own.
  set_target_properties(fx_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(has_sources)
    fairdex_use_pch(fx_${name})
  endif()
endfunction()

# Gives a library target the common precompiled headers.
function(fairdex_use_pch target)
  if(FAIRDEX_PCH_OWNER)
    target_precompile_headers(${target} REUSE_FROM ${FAIRDEX_PCH_OWNER})
  else()
    target_precompile_headers(${target} PRIVATE ${FAIRDEX_PCH_HEADER})
    set(FAIRDEX_PCH_OWNER ${target} CACHE INTERNAL "")
  endif()
endfunction()
