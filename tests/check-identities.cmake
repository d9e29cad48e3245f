# The identities that files which cannot include a header repeat agree with
# the one header that holds each: the versions of common/ProductVersion.h in
# the extension's manifest.json and the bridge's application manifest, and the
# host name of bridge/ExtensionIdentity.h in the extension's background.js.
#
# cmake -DROOT=<repository> -P check-identities.cmake; any of the files may be
# given instead by -DVERSION_HEADER, -DIDENTITY_HEADER, -DEXTENSION_MANIFEST,
# -DBACKGROUND_SCRIPT and -DBRIDGE_MANIFEST (the check's own test does).
foreach(pair IN ITEMS "VERSION_HEADER=common/ProductVersion.h" "IDENTITY_HEADER=bridge/ExtensionIdentity.h"
                      "EXTENSION_MANIFEST=bridge/extension/manifest.json"
                      "BACKGROUND_SCRIPT=bridge/extension/background.js"
                      "BRIDGE_MANIFEST=bridge/res/KemraBridge.manifest")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 path)
  if(NOT DEFINED ${name})
    set(${name} "${ROOT}/${path}")
  endif()
endforeach()

set(disagreements "")
macro(disagree text)
  string(APPEND disagreements "  ${text}\n")
endmacro()

# The one value that `pattern` (with one group) finds in `file`, or a note.
function(one_match file pattern out)
  file(STRINGS "${file}" lines REGEX "${pattern}")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${file}: expected one line matching ${pattern}, found ${count}")
  endif()
  string(REGEX MATCH "${pattern}" whole "${lines}")
  if(whole STREQUAL "" OR CMAKE_MATCH_1 STREQUAL "")
    message(FATAL_ERROR "${file}: no value in the line matching ${pattern}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# Each version's numbers and text in the header say the same.
foreach(version IN ITEMS VONTARA_PRODUCT_VERSION KEMRA_WEB_HOOK_FILE_VERSION)
  one_match("${VERSION_HEADER}" "#define ${version}_NUMBERS ([0-9, ]+)$" numbers)
  one_match("${VERSION_HEADER}" "#define ${version}_TEXT \"([^\"]*)\"" text)
  string(REGEX REPLACE " *, *" "." joined "${numbers}")
  string(STRIP "${joined}" joined)
  if(NOT joined MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$" OR NOT joined STREQUAL text)
    disagree("${VERSION_HEADER}: ${version}_NUMBERS are ${numbers}, ${version}_TEXT is \"${text}\"")
  endif()
  set(${version} "${text}")
endforeach()

file(READ "${EXTENSION_MANIFEST}" manifest)
string(JSON extension_version ERROR_VARIABLE error GET "${manifest}" version)
if(error)
  disagree("${EXTENSION_MANIFEST}: no version (${error})")
elseif(NOT extension_version STREQUAL VONTARA_PRODUCT_VERSION)
  disagree("${EXTENSION_MANIFEST}: version \"${extension_version}\", the header's \"${VONTARA_PRODUCT_VERSION}\"")
endif()

one_match("${BRIDGE_MANIFEST}" "<assemblyIdentity [^>]*name=\"Vontara.KemraBridge\" version=\"([^\"]*)\"" bridge_version)
if(NOT bridge_version STREQUAL VONTARA_PRODUCT_VERSION)
  disagree("${BRIDGE_MANIFEST}: version \"${bridge_version}\", the header's \"${VONTARA_PRODUCT_VERSION}\"")
endif()

# (No semicolon in the patterns: file(STRINGS) hands it back escaped.)
one_match("${IDENTITY_HEADER}" "kHostName\\[\\] = L\"([^\"]*)\"" host_name)
one_match("${BACKGROUND_SCRIPT}" "^const kHostName = '([^']*)'" script_host_name)
if(NOT script_host_name STREQUAL host_name)
  disagree("${BACKGROUND_SCRIPT}: kHostName '${script_host_name}', the header's \"${host_name}\"")
endif()

if(disagreements)
  message(FATAL_ERROR "identities disagree:\n${disagreements}")
endif()
message(STATUS "the extension's version ${extension_version} and host name ${script_host_name}, "
               "and the bridge's version ${bridge_version}, agree with the headers")
