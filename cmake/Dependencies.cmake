# Third-party code is installed by scripts/setup, never kept in the tree:
# zlib from Debian's mingw package, minizip 1.1 from the pinned npm package
# (unpacked under the build folder), GoogleTest from Debian's sources.

# The static archive, so that the deliverables import system DLLs only
# (FindZLIB alone picks the DLL's import library).
find_library(ZLIB_STATIC_LIBRARY NAMES libz.a REQUIRED)
set(ZLIB_LIBRARY ${ZLIB_STATIC_LIBRARY})
set(ZLIB_LIBRARY_RELEASE ${ZLIB_STATIC_LIBRARY})
find_package(ZLIB REQUIRED)

# The installer alone reads and writes archives.
if(VONTARA_BUILD_INSTALLER)
  set(MINIZIP_SOURCE_DIR ${CMAKE_BINARY_DIR}/deps/minizip CACHE PATH "minizip 1.1 sources")
  if(NOT EXISTS ${MINIZIP_SOURCE_DIR}/.verified)
    message(FATAL_ERROR "minizip sources missing in ${MINIZIP_SOURCE_DIR}: run scripts/setup")
  endif()

  # The archive reader the installer links. Its own warnings are not ours to fix.
  add_library(minizip_unzip STATIC
    ${MINIZIP_SOURCE_DIR}/unzip.c
    ${MINIZIP_SOURCE_DIR}/ioapi.c
    ${MINIZIP_SOURCE_DIR}/iowin32.c)
  target_include_directories(minizip_unzip SYSTEM PUBLIC ${MINIZIP_SOURCE_DIR})
  target_link_libraries(minizip_unzip PUBLIC ZLIB::ZLIB)
  target_compile_options(minizip_unzip PRIVATE -w)

  # The archive writer, for test fixtures and benchmarks only.
  add_library(minizip_zip STATIC ${MINIZIP_SOURCE_DIR}/zip.c)
  target_link_libraries(minizip_zip PUBLIC minizip_unzip)
  target_compile_options(minizip_zip PRIVATE -w)
endif()

set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
