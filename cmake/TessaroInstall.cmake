# What `cmake --install` puts where, and the .deb that CPack builds of the same.
#
#   <prefix>/lib/tessaro/            the program folder: tessaro, tessaro-batch, tessaro.png,
#                                    skin/ (the skin archives), doc/ (the help documents)
#   <prefix>/bin/tessaro, tessaro-batch   relative links into the program folder (the programs
#                                    find their folder through /proc/self/exe, so through the link)
#   <prefix>/share/applications/, metainfo/, icons/hicolor/<size>/apps/   the desktop entry
#   <prefix>/share/man/man1/         tessaro.1, tessaro-batch.1
#   <prefix>/share/bash-completion/completions/tessaro-batch
include(GNUInstallDirs)

set(TESSARO_PROGRAM_SUBDIR "lib/tessaro")
set(TESSARO_PROGRAM_DIR "${CMAKE_INSTALL_PREFIX}/${TESSARO_PROGRAM_SUBDIR}")
set(desktop_src ${CMAKE_SOURCE_DIR}/res/desktop)
set(desktop_out ${CMAKE_BINARY_DIR}/desktop)
file(MAKE_DIRECTORY ${desktop_out})

install(TARGETS tessaro-batch RUNTIME DESTINATION ${TESSARO_PROGRAM_SUBDIR} COMPONENT tessaro)
set(linked_programs tessaro-batch)
if(TARGET tessaro)
  install(TARGETS tessaro RUNTIME DESTINATION ${TESSARO_PROGRAM_SUBDIR} COMPONENT tessaro)
  list(APPEND linked_programs tessaro)
  # Icon resource 101, read from beside the executable.
  install(FILES ${CMAKE_SOURCE_DIR}/src/app/tessaro.png DESTINATION ${TESSARO_PROGRAM_SUBDIR} COMPONENT tessaro)
endif()
# skin/ and doc/ as the build lays them beside the executables.
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/skin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/doc
        DESTINATION ${TESSARO_PROGRAM_SUBDIR} COMPONENT tessaro OPTIONAL
        FILES_MATCHING PATTERN "*.zip" PATTERN "*.doc" PATTERN "*.html")

# The links on the PATH, made in the build tree and installed as links.
foreach(program ${linked_programs})
  file(CREATE_LINK ../${TESSARO_PROGRAM_SUBDIR}/${program} ${desktop_out}/${program} SYMBOLIC)
  install(FILES ${desktop_out}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tessaro)
endforeach()

string(TIMESTAMP TESSARO_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${desktop_src}/tessaro.1 ${desktop_out}/tessaro.1 @ONLY)
install(FILES ${desktop_out}/tessaro.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tessaro)
# tessaro-batch's page is made from the same text as its --help, where the command line builds it.
if(DEFINED TESSARO_BATCH_MANPAGE)
  install(FILES ${TESSARO_BATCH_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tessaro)
endif()
install(FILES ${desktop_src}/tessaro-batch.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tessaro-batch COMPONENT tessaro)

if(TARGET tessaro)
  configure_file(${desktop_src}/tessaro.desktop.in ${desktop_out}/${TESSARO_APP_ID}.desktop @ONLY)
  configure_file(${desktop_src}/tessaro.metainfo.xml.in ${desktop_out}/${TESSARO_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${desktop_out}/${TESSARO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT tessaro)
  install(FILES ${desktop_out}/${TESSARO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT tessaro)

  # The icon at the usual sizes of the hicolor theme, scaled from the one icon at build time
  # (never above the icon's own size).
  find_program(TESSARO_CONVERT_EXECUTABLE convert PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(TESSARO_CONVERT_EXECUTABLE convert REQUIRED)
  set(icon_source ${CMAKE_SOURCE_DIR}/src/app/tessaro.png)
  set(icon_files)
  foreach(size 16 22 24 32 48 64 128)
    set(icon ${desktop_out}/icons/${size}x${size}/${TESSARO_APP_ID}.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${desktop_out}/icons/${size}x${size}
      COMMAND ${TESSARO_CONVERT_EXECUTABLE} ${icon_source} -strip -resize ${size}x${size} -depth 8 PNG32:${icon}
      DEPENDS ${icon_source}
      VERBATIM)
    list(APPEND icon_files ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT tessaro)
  endforeach()
  add_custom_target(tessaro_icons ALL DEPENDS ${icon_files})
endif()

# The Debian package: `cpack -G DEB` in the build folder (scripts/package.sh does it).
set(CPACK_PACKAGE_NAME tessaro)
# The package's maintainer field: whoever publishes a build sets the address users write to
# (-DTESSARO_PACKAGE_CONTACT="Name <address>"); the default's .invalid address reaches nobody, and
# says so, instead of a made-up one.
set(TESSARO_PACKAGE_CONTACT "Corvane <tessaro@corvane.invalid>" CACHE STRING
    "Maintainer of the .deb, as \"Name <address>\"")
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_CONTACT "${TESSARO_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Protect PDF files in batches with passwords and permissions")
set(CPACK_PACKAGE_DESCRIPTION "Tessaro protects PDF files in batches with the PDF standard security handler
(RC4 40/128-bit, AES 128/256-bit, open and permissions passwords, printing, changing, copying and
screen-reader permissions), and removes that protection again from files whose password is known.
A desktop program in English, Japanese and Simplified Chinese, and tessaro-batch for scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Japanese and Chinese skins need fonts that have their characters; the help page opens in
# the user's browser through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
