# Window-free parts of the component setup, also built natively.
list(APPEND CONSOLE_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MissingFilesMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegsvrCommand.cpp)
