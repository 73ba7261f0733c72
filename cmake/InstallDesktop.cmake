# Run by `cmake --install` for the component "desktop" (see Install.cmake): TUVELA_DATA and
# TUVELA_BUNDLE_DIR are set before.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(share "$ENV{TUVELA_DATA_HOME}")
if(NOT share)
  set(share "${prefix}/share")
endif()
set(program "${CMAKE_INSTALL_PREFIX}/${TUVELA_BUNDLE_DIR}/bin/tuvela")

# The launcher on PATH: a link into the install folder, which an update replaces as a whole.
file(MAKE_DIRECTORY "${prefix}/bin")
file(RELATIVE_PATH target "${prefix}/bin" "${prefix}/${TUVELA_BUNDLE_DIR}/bin/tuvela")
file(REMOVE "${prefix}/bin/tuvela")
file(CREATE_LINK "${target}" "${prefix}/bin/tuvela" SYMBOLIC)
message(STATUS "Installing: ${prefix}/bin/tuvela -> ${target}")

# The desktop entry starts the installed program itself, wherever PATH leads.
set(TUVELA_EXEC "${program}")
configure_file("${TUVELA_DATA}/ua.tuvela.Tuvela.desktop.in" "${share}/applications/ua.tuvela.Tuvela.desktop" @ONLY)
message(STATUS "Installing: ${share}/applications/ua.tuvela.Tuvela.desktop")
file(INSTALL "${TUVELA_DATA}/ua.tuvela.Tuvela.metainfo.xml" DESTINATION "${share}/metainfo")
file(INSTALL "${TUVELA_DATA}/icons/ua.tuvela.Tuvela.svg" DESTINATION "${share}/icons/hicolor/scalable/apps")
file(GLOB sizes RELATIVE "${TUVELA_DATA}/icons" "${TUVELA_DATA}/icons/*x*")
foreach(size ${sizes})
  file(INSTALL "${TUVELA_DATA}/icons/${size}/ua.tuvela.Tuvela.png" DESTINATION "${share}/icons/hicolor/${size}/apps")
endforeach()
