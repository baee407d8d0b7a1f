# The C interface used from a C program: the header must be plain C, and the program links
# with the library like a flow code would.
enable_language(C)
add_executable(c_api_client ${CMAKE_SOURCE_DIR}/tests/engine/c_client.c)
target_link_libraries(c_api_client PRIVATE vorlian_core m)
set_target_properties(c_api_client PROPERTIES LINKER_LANGUAGE CXX C_STANDARD 99)
add_test(NAME engine.c_client
    COMMAND c_api_client ${CMAKE_SOURCE_DIR}/tests/data/test.dat
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})

# The same from Fortran, when a Fortran compiler is on the machine (Debian: gfortran).
include(CheckLanguage)
check_language(Fortran)
if(CMAKE_Fortran_COMPILER)
    enable_language(Fortran)
    add_executable(fortran_client ${CMAKE_SOURCE_DIR}/tests/engine/fortran_client.f90)
    target_link_libraries(fortran_client PRIVATE vorlian_core)
    set_target_properties(fortran_client PROPERTIES LINKER_LANGUAGE CXX)
    add_test(NAME engine.fortran_client
        COMMAND fortran_client ${CMAKE_SOURCE_DIR}/tests/data/test.dat
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
else()
    add_test(NAME engine.fortran_client COMMAND ${CMAKE_COMMAND} -E echo
        "skipped: no Fortran compiler (Debian: gfortran)")
    set_tests_properties(engine.fortran_client PROPERTIES SKIP_REGULAR_EXPRESSION "skipped:")
endif()
