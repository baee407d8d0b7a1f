# The libFuzzer target: whole inputs through the engine on the teaching database.
add_executable(input_fuzzer ${CMAKE_SOURCE_DIR}/tests/fuzz/input_fuzzer.cpp)
target_link_libraries(input_fuzzer PRIVATE vorlian_core)
target_link_options(input_fuzzer PRIVATE -fsanitize=fuzzer)
target_compile_definitions(input_fuzzer PRIVATE
    VORLIAN_FUZZ_DATABASE="${CMAKE_SOURCE_DIR}/tests/data/test.dat")

# Every seed runs once through the target in the test suite of this build, so that a fault the
# fuzzer once found stays found.
if(NOT VORLIAN_BUILD_TESTS STREQUAL "OFF")
    file(GLOB fuzz_seeds CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.dat
         ${CMAKE_SOURCE_DIR}/tests/cases/bad_input/*.dat)
    add_test(NAME fuzz.seeds_run_clean COMMAND input_fuzzer ${fuzz_seeds}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(fuzz.seeds_run_clean PROPERTIES
        ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1" TIMEOUT 300)
endif()
