# The identity check refuses each kind of disagreement, naming the file: run
# with -DROOT=<repository> -DWORK=<scratch folder> -P. Each case copies the
# five files, changes one and expects the check to fail with its message.
set(check "${CMAKE_CURRENT_LIST_DIR}/check-identities.cmake")
set(files VERSION_HEADER common/ProductVersion.h IDENTITY_HEADER bridge/ExtensionIdentity.h
          EXTENSION_MANIFEST bridge/extension/manifest.json BACKGROUND_SCRIPT bridge/extension/background.js
          BRIDGE_MANIFEST bridge/res/KemraBridge.manifest)

# Runs the check on copies of the files, `file` (a name of the list) with
# `from` replaced by `to`; expects `expected` in its output, or success
# when `expected` is empty.
function(check_case title file from to expected)
  set(folder "${WORK}/case")
  file(REMOVE_RECURSE "${folder}")
  set(arguments "")
  set(list ${files})
  while(list)
    list(POP_FRONT list name path)
    get_filename_component(base "${path}" NAME)
    file(READ "${ROOT}/${path}" text)
    if(name STREQUAL file)
      string(FIND "${text}" "${from}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${title}: \"${from}\" is not in ${path}")
      endif()
      string(REPLACE "${from}" "${to}" text "${text}")
    endif()
    file(WRITE "${folder}/${base}" "${text}")
    list(APPEND arguments "-D${name}=${folder}/${base}")
  endwhile()
  execute_process(COMMAND ${CMAKE_COMMAND} ${arguments} -P "${check}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${title}: the check failed:\n${output}")
    else()
      message(STATUS "${title}: accepted")
    endif()
  elseif(result EQUAL 0)
    message(SEND_ERROR "${title}: the check passed")
  elseif(NOT output MATCHES "${expected}")
    message(SEND_ERROR "${title}: the check failed without \"${expected}\":\n${output}")
  else()
    message(STATUS "${title}: refused")
  endif()
endfunction()

check_case("unchanged copies" VERSION_HEADER "#define" "#define" "")
check_case("the header's version raised, the extension's not"
  VERSION_HEADER "2, 5, 5, 0\n#define VONTARA_PRODUCT_VERSION_TEXT \"2.5.5.0\""
  "2, 5, 6, 0\n#define VONTARA_PRODUCT_VERSION_TEXT \"2.5.6.0\"" "manifest.json: version \"2.5.5.0\"")
check_case("the extension's version raised alone"
  EXTENSION_MANIFEST "\"version\": \"2.5.5.0\"" "\"version\": \"2.5.5.1\"" "manifest.json: version \"2.5.5.1\"")
check_case("the bridge's application manifest behind"
  BRIDGE_MANIFEST "version=\"2.5.5.0\"" "version=\"2.5.4.0\"" "KemraBridge.manifest: version \"2.5.4.0\"")
check_case("a version's numbers and text apart"
  VERSION_HEADER "FILE_VERSION_TEXT \"2.0.0.1\"" "FILE_VERSION_TEXT \"2.0.0.2\"" "KEMRA_WEB_HOOK_FILE_VERSION_NUMBERS are")
check_case("the script's host name changed"
  BACKGROUND_SCRIPT "'vontara.kemra_bridge'" "'vontara.kemra_bridge2'" "background.js: kHostName 'vontara.kemra_bridge2'")
check_case("the host's name changed, the script's not"
  IDENTITY_HEADER "L\"vontara.kemra_bridge\"" "L\"vontara.kemra_host\"" "the header's \"vontara.kemra_host\"")
