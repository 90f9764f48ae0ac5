# The serial channel over a socat pty pair: stream rate, delivery delay after
# a burst, and the worker's wake-ups while the line is idle.
add_executable(bench_serial ${CMAKE_CURRENT_LIST_DIR}/serial/SerialBench.cpp)
target_link_libraries(bench_serial PRIVATE ovelin_serial Qt6::Core)
