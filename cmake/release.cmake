# SPDX-License-Identifier: MIT
# The Windows release: version resources in VRXVBIOS.DLL and vrxflash.exe,
# and `cpack -G ZIP` (tools/windows_release.sh) making one archive per
# architecture whose top folder, vrxvbios-<version>-win64 or -win32, holds
# the program beside its DLL, VRXVBIOS.CFG and the samples, as the build
# tree keeps them, so that the program finds them next to itself. The
# manual, README and licence come as files Windows opens with a double
# click (docs/windows.md).
enable_language(RC)

# One version resource per binary; a program also gets its manifest
# (resource 1 of type 24, RT_MANIFEST: the one the loader reads for a
# process).
function(vrx_version_resource target file_name file_type description)
  set(VRX_RC_MANIFEST "")
  if(file_type STREQUAL "VFT_APP")
    set(VRX_RC_MANIFEST "1 24 \"${CMAKE_SOURCE_DIR}/cmake/${target}.manifest\"")
    set_property(SOURCE ${CMAKE_BINARY_DIR}/release/${target}.rc TARGET_DIRECTORY ${target} APPEND PROPERTY
                 OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/${target}.manifest)
  endif()
  set(VRX_RC_FILE_NAME "${file_name}")
  set(VRX_RC_INTERNAL_NAME "${target}")
  set(VRX_RC_FILE_TYPE "${file_type}")
  set(VRX_RC_FILE_DESCRIPTION "${description}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_BINARY_DIR}/release/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/release/${target}.rc)
endfunction()

vrx_version_resource(vrxvbios VRXVBIOS.DLL VFT_DLL
    "VRXVBIOS library: reads, inspects and reprograms a VRX adapter's video BIOS")
vrx_version_resource(vrxflash vrxflash.exe VFT_APP
    "vrxflash: reads, inspects and reprograms a VRX adapter's video BIOS")

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(vrx_windows_arch win64)
else()
  set(vrx_windows_arch win32)
endif()

# The archive's folder. The demo board writes its ROM beside itself: it
# stays with the README's first command in the Linux build tree.
install(TARGETS vrxvbios RUNTIME DESTINATION .)
install(TARGETS vrxflash RUNTIME DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/data/VRXVBIOS.CFG DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/boards/ DESTINATION data/boards
        FILES_MATCHING PATTERN "*.board" PATTERN "demo.board" EXCLUDE)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/images/ DESTINATION data/images
        FILES_MATCHING PATTERN "*.rom")
install(FILES ${CMAKE_SOURCE_DIR}/include/vrxvbios/vrx_diag.h DESTINATION include/vrxvbios)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

# The manual and the Windows notes as pages of their own.
find_program(VRX_CMARK cmark-gfm)
if(NOT VRX_CMARK)
  message(STATUS "cmark-gfm not found: the release's HTML pages show the Markdown text as it "
                 "stands (apt-get install cmark-gfm)")
  set(VRX_CMARK "")
endif()
set(vrx_pages "")
set(vrx_title_vrxflash "vrxflash manual")
set(vrx_title_windows "VRXVBIOS on Windows")
foreach(vrx_doc vrxflash windows)
  set(vrx_page ${CMAKE_BINARY_DIR}/release/${vrx_doc}.html)
  add_custom_command(
      OUTPUT ${vrx_page}
      COMMAND ${CMAKE_COMMAND} -DMARKDOWN=${CMAKE_SOURCE_DIR}/docs/${vrx_doc}.md -DPAGE=${vrx_page}
              "-DTITLE=${vrx_title_${vrx_doc}}" -DCMARK=${VRX_CMARK} -P ${CMAKE_SOURCE_DIR}/cmake/manual_html.cmake
      DEPENDS ${CMAKE_SOURCE_DIR}/docs/${vrx_doc}.md ${CMAKE_SOURCE_DIR}/cmake/manual_html.cmake
      COMMENT "Making ${vrx_doc}.html")
  list(APPEND vrx_pages ${vrx_page})
endforeach()
add_custom_target(vrx_release_pages ALL DEPENDS ${vrx_pages})
install(FILES ${vrx_pages} DESTINATION .)

set(CPACK_PACKAGE_NAME vrxvbios)
set(CPACK_PACKAGE_VENDOR "The VRXVBIOS authors")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME vrxvbios-${PROJECT_VERSION}-${vrx_windows_arch})
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
