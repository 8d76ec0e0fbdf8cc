# Makes MessageIdNames.inc from MessageIds.h: the name of every identifier of
# TMessageId, in its order, as C string literals, so that a message's
# identifier can be named where it leaves the program (Python's
# exception.message_id) without a second list to keep. Run by CMake in
# script mode: cmake -DIDS=.../MessageIds.h -DOUT=.../MessageIdNames.inc -P this.
file(READ "${IDS}" text)
string(REGEX REPLACE "//[^\n]*" "" text "${text}")
string(REGEX MATCH "enum class TMessageId[^{]*{([^}]*)}" body "${text}")
set(body "${CMAKE_MATCH_1}")
string(REGEX REPLACE "[ \t\r\n]" "" body "${body}")
string(REPLACE "," ";" names "${body}")
set(out "// Made by messages/MessageIdNames.cmake from messages/MessageIds.h.\n")
foreach(name IN LISTS names)
  if(name STREQUAL "")
    continue()
  endif()
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "MessageIds.h: an identifier with a value or an odd name: ${name}")
  endif()
  string(APPEND out "\"${name}\",\n")
endforeach()
# Written only when it changes, so that nothing rebuilds for nothing.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL out)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${out}")
