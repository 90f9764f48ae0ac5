ovelin_add_test(comm_base_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base/FrameChannelTest.cpp
  LIBS ovelin_comm Qt6::Core
  LABELS threads)
