# vontara_add_test(name SOURCES ... [LIBS ...] [DEPENDS target ...] [LOCKS resource ...]
#                  [WIN64_PREFIX_COPY])
#
# Builds a GoogleTest program into tests/ and registers it with CTest, which
# runs it through CMAKE_CROSSCOMPILING_EMULATOR (Wine in the private prefix).
# LOCKS names shared state (the real registry keys or windows a test uses)
# so that CTest never runs two such programs at once in the same prefix.
# WIN64_PREFIX_COPY runs the test's runs in the win64 prefix in a throwaway
# copy of it (scripts/in-prefix-copy), for a test whose registry changes
# Wine's sandbox cannot keep out of that prefix.
#
# A 32-bit tree registers every test a second time as NAME.wow64, run in the
# win64 prefix (VONTARA_WINEPREFIX64) as on 64-bit Windows; a 64-bit tree
# names its tests NAME.x64. The three suites share one CTest run, so a lock
# is named after its prefix.
set(VONTARA_TEST_OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests)
set(VONTARA_WINEPREFIX64 "" CACHE PATH "Win64 prefix where the 32-bit tests run again (empty: not at all)")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VONTARA_TEST_SUFFIX .x64)
else()
  set(VONTARA_TEST_SUFFIX "")
endif()

# The LOCKS names of a test run in `prefix`.
function(vontara_prefix_locks out prefix)
  get_filename_component(prefix_name "${prefix}" NAME)
  set(locks ${ARGN})
  list(TRANSFORM locks APPEND "@${prefix_name}")
  set(${out} "${locks}" PARENT_SCOPE)
endfunction()

# The Wine view (drive Z:) of a path of this machine.
function(vontara_wine_path out path)
  string(REPLACE "/" "\\\\" windows "${path}")
  set(${out} "Z:${windows}" PARENT_SCOPE)
endfunction()

vontara_wine_path(VONTARA_WINE_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
vontara_wine_path(VONTARA_WINE_TEST_DIR ${VONTARA_TEST_OUTPUT_DIR})
vontara_wine_path(VONTARA_WINE_SOURCE_DIR ${PROJECT_SOURCE_DIR})

set(VONTARA_IN_PREFIX_COPY ${PROJECT_SOURCE_DIR}/scripts/in-prefix-copy)

# What fails a Wine test whatever its exit code. Under the persistent
# wineserver a program that crashed may exit 0: Wine then reports it with
# "wine client error", and a crash after a failed test leaves gtest's
# "[  FAILED  ]" lines as the only trace.
set(VONTARA_TEST_FAILURES "wine client error" "\\[  FAILED  \\]")

function(vontara_add_test name)
  cmake_parse_arguments(T "WIN64_PREFIX_COPY" "" "SOURCES;LIBS;DEPENDS;LOCKS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VONTARA_TEST_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE test_support ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VONTARA_TEST_OUTPUT_DIR})
  vontara_warnings(${name})
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  set(test ${name}${VONTARA_TEST_SUFFIX})
  if(T_WIN64_PREFIX_COPY AND VONTARA_WINEARCH STREQUAL "win64")
    add_test(NAME ${test} COMMAND ${VONTARA_IN_PREFIX_COPY} ${VONTARA_WINEPREFIX} win64
      env WINEDEBUG=-all ${VONTARA_WINE_LOADER} $<TARGET_FILE:${name}> --gtest_brief=1)
  else()
    add_test(NAME ${test} COMMAND ${name} --gtest_brief=1)
  endif()
  set_tests_properties(${test} PROPERTIES TIMEOUT 300 FAIL_REGULAR_EXPRESSION "${VONTARA_TEST_FAILURES}")
  if(T_LOCKS)
    vontara_prefix_locks(locks ${VONTARA_WINEPREFIX} ${T_LOCKS})
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
  if(VONTARA_WINEPREFIX64 AND NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(run_wow64 env WINEPREFIX=${VONTARA_WINEPREFIX64} WINEARCH=win64)
    if(T_WIN64_PREFIX_COPY)
      set(run_wow64 ${VONTARA_IN_PREFIX_COPY} ${VONTARA_WINEPREFIX64} win64 env)
    endif()
    add_test(NAME ${name}.wow64 COMMAND ${run_wow64} WINEDEBUG=-all wine $<TARGET_FILE:${name}> --gtest_brief=1)
    set_tests_properties(${name}.wow64 PROPERTIES TIMEOUT 300 FAIL_REGULAR_EXPRESSION "${VONTARA_TEST_FAILURES}")
    if(T_LOCKS)
      vontara_prefix_locks(locks ${VONTARA_WINEPREFIX64} ${T_LOCKS})
      set_tests_properties(${name}.wow64 PROPERTIES RESOURCE_LOCK "${locks}")
    endif()
  endif()
endfunction()

# The Windows kit (cmake/WindowsKit.cmake) takes the test programs marked
# with vontara_kit_programs: those that run from the kit's folder on Windows
# without the Wine-only scaffolding (the kit's README names every program
# left out and why); vontara_kit_helpers marks the programs they start
# (url_recorder.exe, fake_client.exe, ...), copied beside them.
function(vontara_kit_programs)
  set_property(GLOBAL APPEND PROPERTY VONTARA_KIT_PROGRAMS ${ARGN})
endfunction()
function(vontara_kit_helpers)
  set_property(GLOBAL APPEND PROPERTY VONTARA_KIT_HELPERS ${ARGN})
endfunction()
