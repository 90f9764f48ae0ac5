# POSIX helpers of the text code: wall clock, monotonic clock, serial device
# discovery, stdout and stderr.
# Paths are relative to this file so the fuzz-only build can include it too.
target_sources(ovelin_platform_sys PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ErrorOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonotonicClock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SerialDevices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StdoutWriter.cpp
)
