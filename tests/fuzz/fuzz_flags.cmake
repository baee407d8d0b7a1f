# Compile flags of the fuzz build, set before any target is made. libFuzzer comes with clang
# (Debian: clang and libclang-rt-14-dev); without a compiler that links -fsanitize=fuzzer the
# target is left out with a message, and the rest of the build goes on.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
check_cxx_source_compiles("
    #include <cstddef>
    #include <cstdint>
    extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }"
    vorlian_fuzz_works)
unset(CMAKE_REQUIRED_FLAGS)
if(vorlian_fuzz_works)
    # C++ only: the C and Fortran clients of the engine's tests are built by other compilers.
    add_compile_options(
        "$<$<COMPILE_LANGUAGE:CXX>:-fsanitize=fuzzer-no-link,address,undefined;-fno-omit-frame-pointer;-g>")
    add_link_options(-fsanitize=address,undefined)
else()
    message(STATUS "The compiler cannot link -fsanitize=fuzzer: the fuzz target is not built "
                   "(use clang++ with its libFuzzer runtime)")
endif()
