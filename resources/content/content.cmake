# Product property list, agreement text and document, help pages.
set(PHOTO_CONTENT_DIR ${CMAKE_CURRENT_LIST_DIR})
foreach(f DravineQuindlemarchPhotoforMac.plist Eula.txt
          help/style.css help/Main_User_Interface.htm help/Mac_Photo_Recovery.htm
          "help/Recover_Photo,_Audio_&_Video.htm" help/Resume_Recovery.htm
          help/Create_Image.htm help/General.htm help/Add_Header.htm help/Update.htm)
  configure_file("${PHOTO_CONTENT_DIR}/${f}" "${PHOTO_SHARE_DIR}/${f}" COPYONLY)
endforeach()

add_executable(EulaPdfWriter ${PHOTO_CONTENT_DIR}/EulaPdfWriter.cpp)
target_link_libraries(EulaPdfWriter PRIVATE Qt6::Gui)
add_custom_command(
  OUTPUT ${PHOTO_SHARE_DIR}/Eula.pdf
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:EulaPdfWriter> ${PHOTO_CONTENT_DIR}/Eula.txt ${PHOTO_SHARE_DIR}/Eula.pdf
  DEPENDS EulaPdfWriter ${PHOTO_CONTENT_DIR}/Eula.txt
  COMMENT "Typesetting Eula.pdf")
add_custom_target(eula_pdf ALL DEPENDS ${PHOTO_SHARE_DIR}/Eula.pdf)
