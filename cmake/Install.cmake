# Installs like any Linux game: `cmake --install build/release --prefix DIR`
# puts the binaries in DIR/bin, and the menu entry, its icon and the software
# centre's description under DIR/share.
include(GNUInstallDirs)

set(SKARNEL_APP_ID org.skarnel.Skarnel)
configure_file(${CMAKE_SOURCE_DIR}/dist/linux/${SKARNEL_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/dist/${SKARNEL_APP_ID}.metainfo.xml @ONLY)

install(TARGETS skarnel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/dist/linux/${SKARNEL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/dist/linux/${SKARNEL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/dist/${SKARNEL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The scores service is defined in its own folder, wherever that is added:
# decide once the whole tree has been read.
function(skarnel_install_service)
  if(TARGET skarnel-scores)
    install(TARGETS skarnel-scores RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL skarnel_install_service)
