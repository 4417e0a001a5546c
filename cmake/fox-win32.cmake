# FOX 1.6 for Windows: the static library that scripts/build-fox-win32 makes
# from Debian's sources, built once into the build tree.
set(FOX_WIN32_DIR ${CMAKE_BINARY_DIR}/fox CACHE PATH "FOX 1.6 cross-built for Windows")

if(NOT EXISTS ${FOX_WIN32_DIR}/lib/libFOX-1.6.a)
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-fox-win32 ${FOX_WIN32_DIR}
    RESULT_VARIABLE foxBuild)
  if(NOT foxBuild EQUAL 0)
    message(FATAL_ERROR "FOX for Windows could not be built into ${FOX_WIN32_DIR}")
  endif()
endif()

add_library(fox STATIC IMPORTED GLOBAL)
set_target_properties(fox PROPERTIES IMPORTED_LOCATION ${FOX_WIN32_DIR}/lib/libFOX-1.6.a)
target_include_directories(fox INTERFACE ${FOX_WIN32_DIR}/include)
# The headers choose their Windows declarations by WIN32, which strict C++17
# mode does not predefine.
target_compile_definitions(fox INTERFACE WIN32)
# Everything that links FOX is linked statically, so that the executables run
# without any DLL of the toolchain beside them. Only the system libraries the
# toolkit's objects in the program call are named: a new use of another one
# fails to link instead of adding an import that may be looked for beside the
# program.
target_link_libraries(fox INTERFACE gdi32)
target_link_options(fox INTERFACE -static)
