# The extension IDs the host accepts: its development ID (bridge/ExtensionIdentity.h)
# and the IDs that the stores assign, given when the build is configured.
#
# vontara_extension_ids_source(output [id ...]) writes, from
# bridge/ExtensionIds.cpp.in, the source of the list that the caller check and
# the host manifests read: the development origin first, then an origin for
# each id. An id is a Chromium extension ID as the store shows it, 32 letters
# a to p; anything else stops the configuration, and only such letters ever
# reach the generated C++. Empty entries and repeats are dropped.
function(vontara_extension_ids_source output)
  set(ids ${ARGN})
  list(REMOVE_ITEM ids "")
  list(REMOVE_DUPLICATES ids)
  set(VONTARA_STORE_ORIGINS "")
  foreach(id IN LISTS ids)
    string(LENGTH "${id}" length)
    if(NOT length EQUAL 32 OR NOT id MATCHES "^[a-p]+$")
      message(FATAL_ERROR
        "VONTARA_STORE_EXTENSION_IDS: \"${id}\" is not an extension ID. Give each store's ID "
        "as the store shows it, 32 letters a to p (not its origin or address), "
        "several separated by semicolons.")
    endif()
    string(APPEND VONTARA_STORE_ORIGINS "    L\"chrome-extension://${id}/\",\n")
  endforeach()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../bridge/ExtensionIds.cpp.in ${output} @ONLY)
endfunction()
