# Configuring with what is not a store's extension ID fails and names the
# entry; the IDs the stores show, in a list with empty entries and repeats,
# are taken: cmake -P store_ids_refused.cmake with MODULE
# (cmake/ExtensionIds.cmake) and WORK (a scratch folder) set. Each case runs
# the module's function in a cmake of its own, as a configuration would.
cmake_minimum_required(VERSION 3.20)
if(DEFINED IDS)
  include(${MODULE})
  string(REPLACE "," ";" IDS "${IDS}")
  vontara_extension_ids_source(${OUTPUT} ${IDS})
  return()
endif()

file(REMOVE_RECURSE ${WORK})
set(id aaaabbbbccccddddeeeeffffgggghhhh)
# Each case: the ids (separated by commas), then the entry that is refused.
set(refused
  "aaaabbbbccccddddeeeeffffggggh|aaaabbbbccccddddeeeeffffggggh"          # too short
  "${id}a|${id}a"                                                        # too long
  "aaaabbbbccccddddeeeeffffgggghhhq|aaaabbbbccccddddeeeeffffgggghhhq"    # q is not a hex letter
  "AAAABBBBCCCCDDDDEEEEFFFFGGGGHHHH|AAAABBBBCCCCDDDDEEEEFFFFGGGGHHHH"    # capitals
  "chrome-extension://${id}/|chrome-extension://${id}/"                 # the origin
  " ${id}| ${id}"                                                        # a blank
  "${id},${id}x|${id}x"                                                  # a bad second entry
  "aaaa\"bbbbccccddddeeeeffffgggghhh|aaaa\"bbbbccccddddeeeeffffgggghhh"  # a quote into the C++
)
set(index 0)
foreach(case IN LISTS refused)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 ids)
  list(GET case 1 entry)
  math(EXPR index "${index} + 1")
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODULE=${MODULE} "-DIDS=${ids}" -DOUTPUT=${WORK}/refused-${index}.cpp
                          -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  if(result EQUAL 0 OR EXISTS ${WORK}/refused-${index}.cpp)
    message(FATAL_ERROR "\"${ids}\" was taken")
  endif()
  # CMake wraps a message's lines.
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  string(FIND "${error}" "\"${entry}\" is not an extension ID" named)
  if(named EQUAL -1)
    message(FATAL_ERROR "\"${ids}\" failed without naming \"${entry}\":\n${error}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DMODULE=${MODULE} "-DIDS=,${id},,ppppoooonnnnmmmmllllkkkkjjjjiiii,${id},"
                        -DOUTPUT=${WORK}/taken.cpp -P ${CMAKE_CURRENT_LIST_FILE}
                RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "two store IDs were refused:\n${error}")
endif()
file(STRINGS ${WORK}/taken.cpp origins REGEX "chrome-extension://")
string(REGEX REPLACE "[ ]+" "" origins "${origins}")
if(NOT origins STREQUAL "L\"chrome-extension://${id}/\",;L\"chrome-extension://ppppoooonnnnmmmmllllkkkkjjjjiiii/\",")
  message(FATAL_ERROR "the generated list is ${origins}")
endif()
file(REMOVE_RECURSE ${WORK})
