# picf_compressed_file(INPUT OUTPUT_VARIABLE): writes INPUT.gz beside INPUT
# as Debian ships documentation (gzip -9n: the best compression, no name
# or time stamp, so the bytes depend on the text alone) and stores its
# path in OUTPUT_VARIABLE; without gzip, the path of INPUT itself.
# Run at configure time, after the file was configured.
find_program(PICF_GZIP gzip)

function(picf_compressed_file input output_variable)
  if(NOT PICF_GZIP)
    set(${output_variable} ${input} PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${PICF_GZIP} -9nkf ${input} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${input} failed: ${err}")
  endif()
  set(${output_variable} ${input}.gz PARENT_SCOPE)
endfunction()
