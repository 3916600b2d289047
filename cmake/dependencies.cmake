# The libraries the build needs. A missing one stops the configure with the
# Debian package that provides it; CHIPTOOLS_USB and CHIPTOOLS_GUI are the
# only parts that may be switched off.
find_package(PkgConfig)
if(NOT PkgConfig_FOUND)
  message(FATAL_ERROR "pkg-config is missing: install the Debian package pkg-config")
endif()

# chiptools_require_module(PREFIX module debian-package [why])
macro(chiptools_require_module prefix module package)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  if(NOT ${prefix}_FOUND)
    message(FATAL_ERROR "${module} is missing: install the Debian package ${package} ${ARGN}")
  endif()
endmacro()

find_package(GTest QUIET)
if(NOT GTest_FOUND)
  message(FATAL_ERROR "GoogleTest is missing: install the Debian packages libgtest-dev and libgmock-dev")
endif()
find_package(Threads REQUIRED)
find_program(GZIP_PROGRAM gzip REQUIRED)  # manual pages and the package's changelog

chiptools_require_module(PXLIB pxlib pxlib-dev)

if(CHIPTOOLS_USB)
  chiptools_require_module(LIBUSB libusb-1.0 libusb-1.0-0-dev "(or configure with -DCHIPTOOLS_USB=OFF)")
  chiptools_require_module(UMOCKDEV umockdev-1.0 libumockdev-dev "(the USB tests need it; or -DCHIPTOOLS_USB=OFF)")
  find_library(UMOCKDEV_PRELOAD NAMES libumockdev-preload.so.0 umockdev-preload)
  if(NOT UMOCKDEV_PRELOAD)
    message(FATAL_ERROR "the umockdev preload library is missing: install the Debian package umockdev")
  endif()
endif()

if(CHIPTOOLS_GUI)
  find_package(Qt6 QUIET COMPONENTS Widgets Test)
  if(NOT Qt6Widgets_FOUND OR NOT Qt6Test_FOUND)
    message(FATAL_ERROR "Qt 6 Widgets and Test are missing: install the Debian package qt6-base-dev "
                        "(or configure with -DCHIPTOOLS_GUI=OFF)")
  endif()
endif()
