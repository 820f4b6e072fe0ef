# One static library per src/ folder, made of every source file in it.
# fairdex_library(<name> DEPS <libs...>)
function(fairdex_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// This area has no sources yet.\n")
    set(srcs ${stub})
  endif()
  add_library(fx_${name} STATIC ${srcs})
  target_include_directories(fx_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(fx_${name} PUBLIC ${ARG_DEPS}
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::Network)
  target_compile_options(fx_${name} PRIVATE -Wall -Wextra)
endfunction()
