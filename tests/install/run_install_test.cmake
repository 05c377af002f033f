# Installs the library's components of the build tree (the library and
# its development files) into a scratch prefix and builds the C host
# against the installation twice: through find_package(picfilter) and
# through pkg-config. Each build is run.
#
# Variables: BUILD_DIR, SOURCE_DIR (tests/install), WORK_DIR, LIBDIR,
# INCLUDEDIR, C_COMPILER, C_FLAGS, LINKER_FLAGS, CONFIG, GENERATOR.

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run-package ${WORK_DIR}/run-pkgconfig)

set(config_args)
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
foreach(component library development)
  run("cmake --install --component ${component}"
      ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component ${component} ${config_args})
endforeach()

foreach(f ${INCLUDEDIR}/picfilter.h ${LIBDIR}/cmake/picfilter/picfilterConfig.cmake
          ${LIBDIR}/cmake/picfilter/picfilterConfigVersion.cmake ${LIBDIR}/pkgconfig/picfilter.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB libs ${prefix}/${LIBDIR}/*picfilter* ${prefix}/bin/*picfilter*)
if(NOT libs)
  message(FATAL_ERROR "the shared library was not installed under ${prefix}/${LIBDIR}")
endif()

# find_package
run("configure the package consumer" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/consumer
    -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run("build the package consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer --config Release)
find_program(consumer_exe consumer PATHS ${WORK_DIR}/consumer ${WORK_DIR}/consumer/Release NO_DEFAULT_PATH)
if(NOT consumer_exe)
  message(FATAL_ERROR "the package consumer was not built")
endif()
run("run the package consumer" ${consumer_exe} ${WORK_DIR}/run-package)

# pkg-config
if(WIN32)
  message(STATUS "pkg-config consumer skipped on Windows")
  return()
endif()
find_program(PKG_CONFIG_EXE NAMES pkg-config pkgconf)
if(NOT PKG_CONFIG_EXE)
  message(FATAL_ERROR "pkg-config is not installed (.ci/packages-install.txt lists it)")
endif()
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
foreach(query cflags libs)
  execute_process(COMMAND ${PKG_CONFIG_EXE} --${query} picfilter RESULT_VARIABLE rc
                  OUTPUT_VARIABLE ${query} ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config --${query} picfilter failed: ${err}")
  endif()
  separate_arguments(${query} UNIX_COMMAND "${${query}}")
endforeach()
execute_process(COMMAND ${PKG_CONFIG_EXE} --variable=libdir picfilter OUTPUT_VARIABLE pc_libdir
                OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(pc_libdir "${pc_libdir}" REALPATH)
get_filename_component(real_libdir "${prefix}/${LIBDIR}" REALPATH)
if(NOT pc_libdir STREQUAL real_libdir)
  message(FATAL_ERROR "picfilter.pc names libdir ${pc_libdir}, installed in ${real_libdir}")
endif()
separate_arguments(extra_c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(extra_link_flags UNIX_COMMAND "${LINKER_FLAGS}")
run("build the pkg-config consumer" ${C_COMPILER} ${extra_c_flags} ${cflags} ${SOURCE_DIR}/c_host.c -o ${WORK_DIR}/pc-host
    ${libs} ${extra_link_flags} -Wl,-rpath,${pc_libdir})
run("run the pkg-config consumer" ${WORK_DIR}/pc-host ${WORK_DIR}/run-pkgconfig)
