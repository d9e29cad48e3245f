# vontara_add_test(name SOURCES ... [LIBS ...] [DEPENDS target ...] [LOCKS resource ...])
#
# Builds a GoogleTest program into tests/ and registers it with CTest, which
# runs it through CMAKE_CROSSCOMPILING_EMULATOR (Wine in the private prefix).
# LOCKS names shared state (the real registry keys or windows a test uses)
# so that CTest never runs two such programs at once.
set(VONTARA_TEST_OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests)

# The Wine view (drive Z:) of a path of this machine.
function(vontara_wine_path out path)
  string(REPLACE "/" "\\\\" windows "${path}")
  set(${out} "Z:${windows}" PARENT_SCOPE)
endfunction()

vontara_wine_path(VONTARA_WINE_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
vontara_wine_path(VONTARA_WINE_TEST_DIR ${VONTARA_TEST_OUTPUT_DIR})
vontara_wine_path(VONTARA_WINE_SOURCE_DIR ${PROJECT_SOURCE_DIR})

function(vontara_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEPENDS;LOCKS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE test_support ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VONTARA_TEST_OUTPUT_DIR})
  vontara_warnings(${name})
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(T_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
endfunction()
