# Writes IN to OUT with every line ended by CR LF, the last line included.
#   cmake -DIN=<text file> -DOUT=<file> -P ToCrlf.cmake
file(READ "${IN}" text)
string(REPLACE "\r" "" text "${text}")
if(NOT text MATCHES "\n$")
  string(APPEND text "\n")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
