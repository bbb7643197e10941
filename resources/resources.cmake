# Files the program ships beside itself, laid out in ${PHOTO_SHARE_DIR} as in
# the install tree.
include(${CMAKE_CURRENT_LIST_DIR}/content/content.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/header_file.cmake)
