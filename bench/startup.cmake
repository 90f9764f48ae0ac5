# Start-up: process start to the main window shown, and resident memory then.
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup/StartupBench.cpp)
target_link_libraries(bench_startup PRIVATE ovelin_ui)
