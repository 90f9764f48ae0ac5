# Window-thread objects: the hidden windows of the channels and the tick of
# the timer service; the clock the timer service reads.
target_sources(ovelin_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HiddenWindow.h
  ${CMAKE_CURRENT_LIST_DIR}/HiddenWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Clock.h
  ${CMAKE_CURRENT_LIST_DIR}/Clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceWatch.h
  ${CMAKE_CURRENT_LIST_DIR}/DeviceWatch.cpp
)
# SIGINT and SIGTERM as window-thread notifications, for the command line.
target_sources(ovelin_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TerminationSignals.h
  ${CMAKE_CURRENT_LIST_DIR}/TerminationSignals.cpp
)
