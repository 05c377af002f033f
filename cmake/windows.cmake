# Windows specifics: picfilter.dll with the module entry point, the export
# list, the string-table resource and no runtime DLL of its own.
if(NOT WIN32)
  return()
endif()

enable_language(RC)

target_sources(picf_entry PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/entry/dllmain.cpp)
# The C library's own printf family (with %zu and %lld) rather than the
# system DLL's older one, so that formats mean what they mean elsewhere.
get_property(picf_rooms GLOBAL PROPERTY PICF_FILTER_ROOMS)
foreach(room ${picf_rooms})
  target_compile_definitions(${room} PRIVATE NOMINMAX _WIN32_WINNT=0x0601 __USE_MINGW_ANSI_STDIO=1)
endforeach()

# The string table, generated from the message list so that the texts are
# kept in one place only.
set(PICF_MESSAGES_RC ${CMAKE_CURRENT_BINARY_DIR}/resources/messages.rc)
add_custom_command(
  OUTPUT ${PICF_MESSAGES_RC}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/resources/messages.inc
          -DOUTPUT=${PICF_MESSAGES_RC} -P ${CMAKE_CURRENT_SOURCE_DIR}/resources/make_messages_rc.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/messages.inc
          ${CMAKE_CURRENT_SOURCE_DIR}/resources/make_messages_rc.cmake
  COMMENT "Generating the message string table"
  VERBATIM)
add_custom_target(picfilter_messages_rc DEPENDS ${PICF_MESSAGES_RC})

# Programs that carry the filter's texts in their own module (a program
# linked with the static library) add this resource to their sources.
set(PICF_MESSAGES_RC ${PICF_MESSAGES_RC} CACHE INTERNAL "The filter's string-table resource")

target_sources(picfilter PRIVATE ${PICF_MESSAGES_RC} ${CMAKE_CURRENT_SOURCE_DIR}/entry/picfilter.def)
set_target_properties(picfilter PROPERTIES
  OUTPUT_NAME picfilter
  PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

set(PICF_WIN32_LIBS user32 gdi32)
target_link_libraries(picfilter PRIVATE ${PICF_WIN32_LIBS})
target_link_libraries(picfilter_static PUBLIC ${PICF_WIN32_LIBS})

if(MINGW)
  # Exactly the names of the .def file; the GCC, C++ and thread runtimes
  # linked in, so the DLL needs only system DLLs at run time.
  target_link_options(picfilter PRIVATE
    -Wl,--kill-at -Wl,--no-undefined -static -static-libgcc -static-libstdc++
    # A release DLL carries no symbol table.
    $<$<CONFIG:Release,MinSizeRel>:-s>)
  # The linker's own import library would carry the plain names, which a
  # host compiled against picfilter.h (decorated __stdcall names) cannot
  # link to; this one maps the decorated names onto the plain exports.
  find_program(PICF_DLLTOOL NAMES ${CMAKE_DLLTOOL} i686-w64-mingw32-dlltool dlltool)
  if(PICF_DLLTOOL)
    add_custom_command(TARGET picfilter POST_BUILD
      COMMAND ${PICF_DLLTOOL} -k -d ${CMAKE_CURRENT_SOURCE_DIR}/entry/picfilter.def
              -D $<TARGET_FILE_NAME:picfilter> -l $<TARGET_LINKER_FILE:picfilter>
      COMMENT "Making the import library of picfilter.dll"
      VERBATIM)
  else()
    message(WARNING "dlltool not found: the import library of picfilter.dll carries undecorated names")
  endif()
endif()
