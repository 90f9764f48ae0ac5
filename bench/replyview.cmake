# Reply view under a burst of reports: throughput and the longest stall.
add_executable(bench_replyview ${CMAKE_CURRENT_LIST_DIR}/replyview/ReplyViewBench.cpp)
target_link_libraries(bench_replyview PRIVATE ovelin_ui)
