# What `cmake --install` puts into a Linux tree, and the CMake package and
# pkg-config file through which other programs find the library there.
# The sample boards and images go to share/vrxvbios/ (as data/ lies in the
# build tree, so that the manual's examples run in both); tests, benchmarks
# and fuzzers stay in the build.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Until 1.0 every minor version may change the records, so it names the ABI.
set(VRX_SOVERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set_target_properties(vrxvbios PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${VRX_SOVERSION})
target_link_options(vrxvbios PRIVATE
    "-Wl,--version-script=${CMAKE_SOURCE_DIR}/src/entry/vrxvbios.map" "-Wl,--exclude-libs,ALL")
set_property(TARGET vrxvbios APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/entry/vrxvbios.map)

# The installed program finds its library relative to itself, so that a
# staged (DESTDIR) or unpacked tree runs where it lies.
file(RELATIVE_PATH vrx_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
set_target_properties(vrxflash PROPERTIES INSTALL_RPATH "$ORIGIN/${vrx_bin_to_lib}")

install(TARGETS vrxvbios EXPORT vrxvbiosTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/vrxvbios/vrx_diag.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vrxvbios)
install(TARGETS vrxflash RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/VRXVBIOS.CFG DESTINATION ${CMAKE_INSTALL_DATADIR}/vrxvbios)
# The demo board writes its ROM beside itself: it stays with the README's
# first command in the build tree.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/boards/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vrxvbios/boards
        FILES_MATCHING PATTERN "*.board" PATTERN "demo.board" EXCLUDE)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/images/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vrxvbios/images
        FILES_MATCHING PATTERN "*.rom")
install(FILES ${CMAKE_SOURCE_DIR}/cmake/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The web page as one file, made by the WebAssembly build (cmake --preset wasm,
# in build-wasm/) beside this one; packaged when that build has made it.
set(VRX_WEB_PAGE ${CMAKE_SOURCE_DIR}/build-wasm/web/vrxfile.html CACHE FILEPATH
    "The one-file web page (vrxfile.html) to install into share/vrxvbios")
install(FILES ${VRX_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/vrxvbios OPTIONAL)

# The manual page, made from docs/vrxflash.md by Debian's go-md2man and
# compressed as Debian keeps manual pages. Without go-md2man the rest builds
# and installs without it (CI installs it and checks the page is packaged).
find_program(VRX_MD2MAN go-md2man)
find_program(VRX_GZIP gzip)
if(VRX_MD2MAN AND VRX_GZIP)
  set(vrx_man_page ${CMAKE_BINARY_DIR}/man/vrxflash.1.gz)
  add_custom_command(
      OUTPUT ${vrx_man_page}
      COMMAND ${CMAKE_COMMAND} -DMANUAL=${CMAKE_SOURCE_DIR}/docs/vrxflash.md -DPAGE=${vrx_man_page}
              -DMD2MAN=${VRX_MD2MAN} -DGZIP=${VRX_GZIP} -DVERSION=${PROJECT_VERSION}
              -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
      DEPENDS ${CMAKE_SOURCE_DIR}/docs/vrxflash.md ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
      COMMENT "Making the vrxflash(1) page")
  add_custom_target(vrxflash_man ALL DEPENDS ${vrx_man_page})
  install(FILES ${vrx_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "go-md2man or gzip not found: the vrxflash(1) manual page is not built "
                 "(apt-get install go-md2man); docs/vrxflash.md is the manual")
endif()

# The package's changelog, compressed as Debian keeps it.
if(VRX_GZIP)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
  execute_process(COMMAND ${VRX_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/package/changelog
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/package/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(vrx_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vrxvbios)
install(EXPORT vrxvbiosTargets NAMESPACE vrxvbios:: DESTINATION ${vrx_package_dir})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/vrxvbiosConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/vrxvbiosConfig.cmake INSTALL_DESTINATION ${vrx_package_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/vrxvbiosConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/vrxvbiosConfig.cmake
              ${CMAKE_BINARY_DIR}/package/vrxvbiosConfigVersion.cmake
        DESTINATION ${vrx_package_dir})

file(RELATIVE_PATH VRX_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" VRX_PC_TO_PREFIX "${VRX_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/vrxvbios.pc.in ${CMAKE_BINARY_DIR}/package/vrxvbios.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/vrxvbios.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
