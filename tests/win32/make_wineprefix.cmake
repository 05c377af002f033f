# Makes the private Wine prefix of the test run (WINEPREFIX and the other
# Wine settings come from the environment), unless it is already there.
#   cmake -DWINEBOOT=... -DWINESERVER=... -DPREFIX=... -P make_wineprefix.cmake
if(EXISTS "${PREFIX}/system.reg" AND EXISTS "${PREFIX}/drive_c/windows/system32")
  message(STATUS "Wine prefix ${PREFIX} is ready")
  return()
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "Making the Wine prefix ${PREFIX}")
execute_process(COMMAND "${WINEBOOT}" -i RESULT_VARIABLE result TIMEOUT 800)
if(NOT result EQUAL 0)
  file(REMOVE_RECURSE "${PREFIX}")
  message(FATAL_ERROR "wineboot -i failed: ${result}")
endif()
# The registry is written when the prefix's server ends.
if(WINESERVER)
  execute_process(COMMAND "${WINESERVER}" -w TIMEOUT 120)
endif()
if(NOT EXISTS "${PREFIX}/system.reg")
  file(REMOVE_RECURSE "${PREFIX}")
  message(FATAL_ERROR "wineboot made no prefix in ${PREFIX}")
endif()
