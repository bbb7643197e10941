# HeaderFile.cfg: the built-in file types, from the source table, through the
# same record codec that the program reads it with.
add_executable(make_header_file
  ${CMAKE_SOURCE_DIR}/resources/make_header_file.cpp
  ${CMAKE_SOURCE_DIR}/scan/HeaderTableSource.cpp
  ${CMAKE_SOURCE_DIR}/formats/UserHeaderCodec.cpp)
target_include_directories(make_header_file PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(make_header_file PRIVATE Qt6::Core)
set_target_properties(make_header_file PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

add_custom_command(
  OUTPUT ${PHOTO_SHARE_DIR}/HeaderFile.cfg
  COMMAND make_header_file ${CMAKE_SOURCE_DIR}/resources/HeaderTable.txt
          ${PHOTO_SHARE_DIR}/HeaderFile.cfg
  DEPENDS make_header_file ${CMAKE_SOURCE_DIR}/resources/HeaderTable.txt
  COMMENT "Generating HeaderFile.cfg"
  VERBATIM)
add_custom_target(header_file ALL DEPENDS ${PHOTO_SHARE_DIR}/HeaderFile.cfg)
