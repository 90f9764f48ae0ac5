# Reply view under a burst of reports (throughput, the longest stall) and
# under a steady listen stream (window thread CPU, full rebuilds).
add_executable(bench_replyview ${CMAKE_CURRENT_LIST_DIR}/replyview/ReplyViewBench.cpp)
target_link_libraries(bench_replyview PRIVATE ovelin_ui)
target_include_directories(bench_replyview PRIVATE ${PROJECT_SOURCE_DIR}/tests)
