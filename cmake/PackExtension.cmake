# Packs the extension for one channel: cmake -P PackExtension.cmake with
#   CHANNEL  development, chromium-store or firefox-store
#   SOURCE   the extension's folder
#   FILES    the packed files, paths inside SOURCE separated by commas
#   STAGE    a folder that receives the channel's files (loadable unpacked)
#   ZIP      the archive to write: the files at its root, with fixed times, so
#            that the same sources give the same archive (write_zip.py)
#   PYTHON   the Python 3 interpreter that writes it
#
# development: the files as they are; the manifest's "key" fixes the ID that
# the host accepts first. chromium-store (the Chrome Web Store, Edge Add-ons):
# without "key", which both stores refuse; each store assigns its ID.
# firefox-store (addons.mozilla.org): without "key", which Firefox does not
# use, and with the declaration of the data the add-on hands on, which the
# store requires of new add-ons: the download addresses and chosen links, its
# whole purpose, go to the native host ("browsingActivity", required), unless
# the source's gecko settings declare it already. The add-on keeps its gecko id.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "," ";" FILES "${FILES}")
file(REMOVE_RECURSE ${STAGE})
foreach(name IN LISTS FILES)
  get_filename_component(folder ${STAGE}/${name} DIRECTORY)
  file(COPY ${SOURCE}/${name} DESTINATION ${folder})
endforeach()

if(CHANNEL STREQUAL "chromium-store" OR CHANNEL STREQUAL "firefox-store")
  file(READ ${SOURCE}/manifest.json manifest)
  string(JSON manifest REMOVE "${manifest}" key)
  if(CHANNEL STREQUAL "firefox-store")
    string(JSON declared ERROR_VARIABLE missing GET "${manifest}"
           browser_specific_settings gecko data_collection_permissions)
    if(missing)
      string(JSON manifest SET "${manifest}" browser_specific_settings gecko data_collection_permissions
             [[{"required": ["browsingActivity"]}]])
    endif()
  endif()
  file(WRITE ${STAGE}/manifest.json "${manifest}\n")
elseif(NOT CHANNEL STREQUAL "development")
  message(FATAL_ERROR "unknown channel \"${CHANNEL}\"")
endif()

get_filename_component(zip_folder ${ZIP} DIRECTORY)
file(MAKE_DIRECTORY ${zip_folder})
file(REMOVE ${ZIP})
# Not `cmake -E tar`: its zip entries carry the copies' access and change
# times, which differ at every build.
execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/write_zip.py ${ZIP} ${STAGE} ${FILES}
                RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "cannot pack ${ZIP}")
endif()
