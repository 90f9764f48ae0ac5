# The network channels against real loopback peers (socat and the test's own sockets).
ovelin_add_test(comm_net_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/net/NetPeers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net/NetAddressTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net/NetUDPTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net/NetUDPWatchTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/net/NetTCPTest.cpp
  LIBS ovelin_comm Qt6::Core)
