# Writes the module's Windows string-table resource from messages.inc.
#   cmake -DINPUT=messages.inc -DOUTPUT=messages.rc -P make_messages_rc.cmake
# The texts are UTF-8 in messages.inc; the resource script says so with a
# code-page pragma, and the resource compiler stores them as UTF-16.
# (Its wide L"" strings ignore the pragma; plain strings honour it.)
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "make_messages_rc.cmake needs -DINPUT=... and -DOUTPUT=...")
endif()

file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(entries "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*PIC_MESSAGE\\([ \t]*([0-9]+)[ \t]*,[ \t]*\"(.*)\"[ \t]*\\)[ \t]*$")
    set(id "${CMAKE_MATCH_1}")
    set(text "${CMAKE_MATCH_2}")
    # C escapes of a quote become the resource script's doubled quote;
    # every other escape means the same in both languages.
    string(REPLACE "\\\"" "\"\"" text "${text}")
    string(APPEND entries "  ${id}, \"${text}\"\n")
    math(EXPR count "${count} + 1")
  elseif(line MATCHES "^[ \t]*PIC_MESSAGE")
    message(FATAL_ERROR "${INPUT}: cannot read message line: ${line}")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${INPUT}: no messages found")
endif()

set(content "// Generated from messages.inc; do not edit.
#pragma code_page(65001)
#include <winresrc.h>

LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US
STRINGTABLE
BEGIN
${entries}END
")
# Rewrite only on change, so that the resource is not rebuilt needlessly.
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
