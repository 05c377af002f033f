# Installation of the library a host links: the public header, the shared
# library, a CMake package (find_package(picfilter) gives the imported
# target picfilter::picfilter) and a pkg-config file, all in the usual
# GNUInstallDirs places. The shared library with its versioned names is
# the component "library" (what a host needs at run time); the header, the
# link name libpicfilter.so, the CMake package, the pkg-config file and
# the manual page picfilter(3) are the component "development"
# (cmake --install BUILD --component library, then --component development).
include(CMakePackageConfigHelpers)

set(PICFILTER_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/picfilter)

install(TARGETS picfilter
  EXPORT picfilterTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/picfilter.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)

install(EXPORT picfilterTargets
  NAMESPACE picfilter::
  FILE picfilterTargets.cmake
  DESTINATION ${PICFILTER_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/picfilterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/picfilterConfig.cmake
  INSTALL_DESTINATION ${PICFILTER_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/picfilterConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/picfilterConfig.cmake
  ${PROJECT_BINARY_DIR}/picfilterConfigVersion.cmake
  DESTINATION ${PICFILTER_CMAKE_DIR}
  COMPONENT development)

# The pkg-config file finds the prefix from its own place, so that an
# installation under another prefix (cmake --install --prefix) works too.
# Directories given as absolute paths are written as they stand.
set(PICFILTER_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${PICFILTER_PC_DIR}")
  set(PICFILTER_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH PICFILTER_PC_UP "/root/${PICFILTER_PC_DIR}" "/root")
  set(PICFILTER_PC_PREFIX "\${pcfiledir}/${PICFILTER_PC_UP}")
  string(REGEX REPLACE "/$" "" PICFILTER_PC_PREFIX "${PICFILTER_PC_PREFIX}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(PICFILTER_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(PICFILTER_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/picfilter.pc.in ${PROJECT_BINARY_DIR}/picfilter.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/picfilter.pc DESTINATION ${PICFILTER_PC_DIR} COMPONENT development)

if(WIN32)
  # The export list, for hosts that make an import library of their own.
  install(FILES ${PROJECT_SOURCE_DIR}/entry/picfilter.def DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
else()
  include(${PROJECT_SOURCE_DIR}/cmake/compressed_file.cmake)
  configure_file(${PROJECT_SOURCE_DIR}/man/picfilter.3.in ${PROJECT_BINARY_DIR}/man/picfilter.3 @ONLY)
  picf_compressed_file(${PROJECT_BINARY_DIR}/man/picfilter.3 PICF_LIBRARY_MAN_PAGE)
  install(FILES ${PICF_LIBRARY_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
endif()
