# One generated header carries the project's version to every program:
#   #include "chiptools/version.h"   ->  chiptools::Version
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/chiptools/version.h @ONLY)
add_library(chiptools_version INTERFACE)
target_include_directories(chiptools_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
