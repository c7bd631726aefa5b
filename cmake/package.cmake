# `cpack -G DEB` in the build directory: one Debian package with what the
# install rules put into /usr, its library dependencies found by
# dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME vrxvbios)
set(CPACK_PACKAGE_VENDOR "The VRXVBIOS authors")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "VRXVBIOS developers <vrxvbios@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "reads, inspects and reprograms the video BIOS in a VRX adapter's flash ROM")
set(CPACK_PACKAGE_DESCRIPTION
    "The VRXVBIOS library (one C function, VRX_Diag, with its header, CMake\n\
package and pkg-config file), the vrxflash command-line host and its manual\n\
page, the adapter configuration VRXVBIOS.CFG, and sample simulated boards\n\
and images.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian ships binaries stripped, with a copyright file and a changelog
# (install.cmake), and a shared library with its shlibs file and the
# ldconfig trigger.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
file(WRITE ${CMAKE_BINARY_DIR}/package/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package/triggers)
include(CPack)
