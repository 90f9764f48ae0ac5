# The network channels: UDP request/reply, UDP listening, TCP client.
target_sources(ovelin_comm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/NetAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetPeerChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetUDP.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetUDPWatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetTCP.cpp
)
