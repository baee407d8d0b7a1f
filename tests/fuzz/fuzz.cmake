# The libFuzzer target: whole inputs through the engine on the teaching database.
add_executable(input_fuzzer ${CMAKE_SOURCE_DIR}/tests/fuzz/input_fuzzer.cpp)
target_link_libraries(input_fuzzer PRIVATE vorlian_core)
target_link_options(input_fuzzer PRIVATE -fsanitize=fuzzer)
target_compile_definitions(input_fuzzer PRIVATE
    VORLIAN_FUZZ_DATABASE="${CMAKE_SOURCE_DIR}/tests/data/test.dat")
