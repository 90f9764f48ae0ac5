# Repeat loop of the real window over UDP: the send period measured at a
# peer of the bench's own, and whether any frame was lost.
add_executable(bench_repeat ${CMAKE_CURRENT_LIST_DIR}/repeat/RepeatBench.cpp)
target_link_libraries(bench_repeat PRIVATE ovelin_ui)
