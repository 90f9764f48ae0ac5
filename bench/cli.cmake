# One request/reply as a whole ovelin-cli process (start to exit) against a
# bare Python socket client doing the same, both against an echo of its own.
add_executable(bench_cli ${CMAKE_CURRENT_LIST_DIR}/cli/CliBench.cpp)
target_compile_definitions(bench_cli PRIVATE OVELIN_CLI_PATH="$<TARGET_FILE:ovelin-cli>")
add_dependencies(bench_cli ovelin-cli)
