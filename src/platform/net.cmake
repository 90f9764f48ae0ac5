# IPv4 sockets with window-thread notifications, for the network channels.
target_sources(ovelin_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Socket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SocketProbe.cpp
)
