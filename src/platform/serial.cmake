# The serial line: its termios layer and its worker thread (plain POSIX, no toolkit).
target_sources(ovelin_platform_sys PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SerialDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Termios2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SerialWorker.cpp
)
