# cmake -P: makes the Windows kit, KIT_DIR and its zip KIT_ZIP, from the
# trees' lists (FILE_LISTS, '|' between them: windows-kit-files.txt of each tree),
# the deliverables (DELIVERABLES, HOOK64), the sample packages (SAMPLES) and
# the runner's tools (TOOLS), with run-tests.cmd and README.md of KIT_SOURCE.
#
#   bin\       skin.exe, KemraWebHook32.dll, KemraWebHook64.dll, KemraBridge.exe
#   samples\   the sample packages
#   tests\     the 32-bit test programs, their helpers, the runner's tools
#   x64\tests\ the 64-bit hook's test programs and their helpers
#   programs.txt  "NAME PATH" per program, the runner's list
#
# The layout is the build's, which the test support finds through
# VONTARA_KIT_DIR (tests/support/ProcessRunner.cpp).
cmake_minimum_required(VERSION 3.20)

foreach(var KIT_DIR KIT_ZIP KIT_SOURCE FILE_LISTS DELIVERABLES HOOK64 SAMPLES TOOLS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "WindowsKit.cmake needs -D${var}=...")
  endif()
  string(REPLACE "|" ";" ${var} "${${var}}")
endforeach()

# A line of a tree's list, "KIND|NAME|PATH[|FIXTURES]": sets those four.
macro(entry_fields line)
  if(NOT "${line}" MATCHES "^([a-z]+)\\|([^|]*)\\|([^|]*)(\\|([^|]*))?$")
    message(FATAL_ERROR "not a kit list line: ${line}")
  endif()
  set(kind ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  set(path ${CMAKE_MATCH_3})
  set(fixtures ${CMAKE_MATCH_5})
endmacro()

file(REMOVE_RECURSE ${KIT_DIR})
file(REMOVE ${KIT_ZIP})
file(MAKE_DIRECTORY ${KIT_DIR}/bin ${KIT_DIR}/samples ${KIT_DIR}/tests)
file(COPY ${DELIVERABLES} ${HOOK64} DESTINATION ${KIT_DIR}/bin)
file(COPY ${SAMPLES} DESTINATION ${KIT_DIR}/samples)
file(COPY ${TOOLS} DESTINATION ${KIT_DIR}/tests)

file(READ ${KIT_SOURCE}/README.md readme)
set(programs "")
set(unexplained "")
foreach(list IN LISTS FILE_LISTS)
  if(NOT EXISTS ${list})
    message(FATAL_ERROR "no ${list}: build both trees first (scripts/windows-kit does)")
  endif()
  set(folder tests)
  if(list MATCHES "/x64/windows-kit-files.txt$")
    set(folder x64/tests)
  endif()
  file(STRINGS ${list} entries)
  set(in_kit "")
  foreach(line IN LISTS entries)
    entry_fields("${line}")
    if(kind STREQUAL "test")
      continue()
    endif()
    file(COPY ${path} DESTINATION ${KIT_DIR}/${folder})
    if(fixtures)
      # The program's fixtures, their folder as it is, beside it.
      file(COPY ${fixtures} DESTINATION ${KIT_DIR}/${folder})
    endif()
    if(kind STREQUAL "program")
      get_filename_component(file_name ${path} NAME)
      string(REPLACE "/" "\\" windows_folder ${folder})
      string(APPEND programs "${name} ${windows_folder}\\${file_name}\r\n")
      list(APPEND in_kit ${name})
    endif()
  endforeach()
  # Every test program left out is named in the kit's README, with why.
  foreach(line IN LISTS entries)
    entry_fields("${line}")
    if(kind STREQUAL "test" AND NOT name IN_LIST in_kit)
      string(REGEX REPLACE "\\.x64$" "" base ${name})
      string(FIND "${readme}" "`${base}`" at)
      if(at EQUAL -1)
        list(APPEND unexplained ${name})
      endif()
    endif()
  endforeach()
endforeach()
if(unexplained)
  message(FATAL_ERROR "left out of the kit but not named in ${KIT_SOURCE}/README.md: ${unexplained}")
endif()
file(WRITE ${KIT_DIR}/programs.txt "${programs}")

# cmd reads its scripts in CR LF lines (with LF alone, labels and long
# blocks misbehave); the README too, for Notepad.
foreach(text run-tests.cmd README.md)
  file(READ ${KIT_SOURCE}/${text} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${KIT_DIR}/${text} "${content}")
endforeach()

get_filename_component(kit_parent ${KIT_DIR} DIRECTORY)
get_filename_component(kit_name ${KIT_DIR} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${KIT_ZIP} --format=zip -- ${kit_name}
  WORKING_DIRECTORY ${kit_parent} RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "cannot write ${KIT_ZIP}")
endif()
