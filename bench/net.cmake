# UDP round trip through the channel against a bare socket, and the watch
# channel's delivery rate under a flood; one process, an echo thread of its own.
add_executable(bench_net ${CMAKE_CURRENT_LIST_DIR}/net/NetBench.cpp)
target_link_libraries(bench_net PRIVATE ovelin_comm Qt6::Core)
target_include_directories(bench_net PRIVATE ${PROJECT_SOURCE_DIR}/tests)
