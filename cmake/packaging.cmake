# Installation and packages.
#   Linux:   <prefix>/lib/vst/Fennomar.so (a folder that Linux hosts scan), the LV2 bundle
#            <prefix>/lib/lv2/Fennomar.lv2, the VST 3 bundle <prefix>/lib/vst3/Fennomar.vst3, the
#            CLAP file <prefix>/lib/clap/Fennomar.clap and the command-line tools in <prefix>/bin;
#            `cpack -G DEB` makes a Debian package of them.
#   Windows: Fennomar.dll, Fennomar.clap, the Fennomar.vst3 bundle and the README at the top of
#            the prefix; `cpack -G ZIP` zips them.
set(FENNOMAR_VST_DIR lib/vst CACHE STRING "Where the Linux plug-in is installed, below the prefix")
set(FENNOMAR_CLAP_DIR lib/clap CACHE STRING "Where the Linux CLAP file is installed, below the prefix")
set(FENNOMAR_LV2_DIR lib/lv2 CACHE STRING "Where the LV2 bundle Fennomar.lv2 is installed, below the prefix")

# The VST 3 bundle: <prefix>/lib/vst3/Fennomar.vst3 on Linux (a folder that VST 3 hosts scan),
# Fennomar.vst3 at the top of the prefix (and of the zip) on Windows.
set(FENNOMAR_VST3_DIR lib/vst3 CACHE STRING "Where the Linux VST 3 bundle is installed, below the prefix")
if(WIN32)
  install(TARGETS FennomarVst3 RUNTIME DESTINATION Fennomar.vst3/Contents/x86_64-win COMPONENT plugin)
else()
  install(TARGETS FennomarVst3 LIBRARY DESTINATION ${FENNOMAR_VST3_DIR}/Fennomar.vst3/Contents/x86_64-linux
          COMPONENT plugin)
endif()

if(WIN32)
  install(TARGETS Fennomar RUNTIME DESTINATION . COMPONENT plugin)
  install(TARGETS FennomarClap RUNTIME DESTINATION . COMPONENT plugin)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT plugin)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Fennomar-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(TARGETS Fennomar LIBRARY DESTINATION ${FENNOMAR_VST_DIR} COMPONENT plugin)
  install(TARGETS FennomarClap LIBRARY DESTINATION ${FENNOMAR_CLAP_DIR} COMPONENT plugin)
  if(FENNOMAR_CLI)
    install(TARGETS fennomar-info RUNTIME DESTINATION bin COMPONENT tools)
    if(TARGET fennomar-render)
      install(TARGETS fennomar-render RUNTIME DESTINATION bin COMPONENT tools)
    endif()
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/fennomar COMPONENT plugin)
  # The LV2 bundle: the DSP library, the UI library where the build has one, the Turtle.
  if(TARGET fennomar_lv2_dsp)
    install(TARGETS fennomar_lv2_dsp LIBRARY DESTINATION ${FENNOMAR_LV2_DIR}/Fennomar.lv2 COMPONENT plugin)
    if(TARGET fennomar_lv2_ui)
      install(TARGETS fennomar_lv2_ui LIBRARY DESTINATION ${FENNOMAR_LV2_DIR}/Fennomar.lv2 COMPONENT plugin)
    endif()
    install(FILES ${FENNOMAR_LV2_TTL} DESTINATION ${FENNOMAR_LV2_DIR}/Fennomar.lv2 COMPONENT plugin)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION share/doc/fennomar COMPONENT plugin)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_NAME fennomar)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Fennomar developers <dev@fennomar.example>")
endif()

set(CPACK_PACKAGE_NAME Fennomar)
set(CPACK_PACKAGE_VENDOR qel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Guitar and electric-piano instrument for VST 2.4, LV2 and CLAP hosts")
set(CPACK_PACKAGE_DESCRIPTION "A VST 2.4, LV2 and CLAP instrument of eight voices with sixteen factory programs, plus
 command-line tools that describe a plug-in and render MIDI files through it.")
set(CPACK_STRIP_FILES ON)
include(CPack)
