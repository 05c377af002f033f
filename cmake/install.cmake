# Installation of the library a host links: the public header, the shared
# library, a CMake package (find_package(picfilter) gives the imported
# target picfilter::picfilter) and a pkg-config file, all in the usual
# GNUInstallDirs places. Everything here belongs to the component
# "picfilter" (cmake --install BUILD --component picfilter).
include(CMakePackageConfigHelpers)

set(PICFILTER_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/picfilter)

install(TARGETS picfilter
  EXPORT picfilterTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT picfilter
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT picfilter
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT picfilter
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/picfilter.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT picfilter)

install(EXPORT picfilterTargets
  NAMESPACE picfilter::
  FILE picfilterTargets.cmake
  DESTINATION ${PICFILTER_CMAKE_DIR}
  COMPONENT picfilter)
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
  COMPONENT picfilter)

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
install(FILES ${PROJECT_BINARY_DIR}/picfilter.pc DESTINATION ${PICFILTER_PC_DIR} COMPONENT picfilter)
