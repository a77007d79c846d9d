# Release packages of tessaly.exe, both carrying the project version:
#   dist_installer  NSIS installer (makensis)   -> dist/tessaly-desktop-<version>-setup.exe
#   dist_portable   zip with a read-me (zip)    -> dist/tessaly-desktop-<version>-portable.zip
#   dist            both
# scripts/package builds these and copies them to build/package/.

# The manifest is plain XML the resource compiler copies as is: it must agree by hand.
file(READ ${CMAKE_SOURCE_DIR}/src/res/tessaly.manifest TESSALY_MANIFEST)
if(NOT TESSALY_MANIFEST MATCHES "name=\"Tessaly.Desktop\" version=\"${PROJECT_VERSION}.0\"")
  message(FATAL_ERROR "src/res/tessaly.manifest does not carry version ${PROJECT_VERSION}.0")
endif()

set(DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(DIST_BASE tessaly-desktop-${PROJECT_VERSION})
find_program(MAKENSIS makensis)
find_program(ZIP zip)

if(MAKENSIS)
  set(DIST_INSTALLER ${DIST_DIR}/${DIST_BASE}-setup.exe)
  add_custom_command(OUTPUT ${DIST_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DIST_DIR}
    COMMAND ${MAKENSIS} -V2 -NOCD -DVERSION=${PROJECT_VERSION} -DEXE=$<TARGET_FILE:tessaly>
            -DICON=${CMAKE_SOURCE_DIR}/src/res/tessaly.ico -DOUTFILE=${DIST_INSTALLER}
            ${CMAKE_SOURCE_DIR}/packaging/tessaly.nsi
    DEPENDS tessaly ${CMAKE_SOURCE_DIR}/packaging/tessaly.nsi ${CMAKE_SOURCE_DIR}/src/res/tessaly.ico
    COMMENT "Installer ${DIST_BASE}-setup.exe"
    VERBATIM)
  add_custom_target(dist_installer DEPENDS ${DIST_INSTALLER})
endif()

if(ZIP)
  set(DIST_PORTABLE ${DIST_DIR}/${DIST_BASE}-portable.zip)
  set(DIST_STAGE ${CMAKE_BINARY_DIR}/dist-stage)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/portable-readme.txt ${DIST_STAGE}/README.txt @ONLY NEWLINE_STYLE CRLF)
  add_custom_command(OUTPUT ${DIST_PORTABLE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DIST_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tessaly> ${DIST_STAGE}/tessaly.exe
    COMMAND ${CMAKE_COMMAND} -E rm -f ${DIST_PORTABLE}
    COMMAND ${ZIP} -q -X -j ${DIST_PORTABLE} ${DIST_STAGE}/tessaly.exe ${DIST_STAGE}/README.txt
    DEPENDS tessaly ${DIST_STAGE}/README.txt
    COMMENT "Portable ${DIST_BASE}-portable.zip"
    VERBATIM)
  add_custom_target(dist_portable DEPENDS ${DIST_PORTABLE})
endif()

if(MAKENSIS AND ZIP)
  add_custom_target(dist DEPENDS dist_installer dist_portable)
endif()
