# The C interface used from a C program: the header must be plain C, and the program links
# with the library like a flow code would.
enable_language(C)
add_executable(c_api_client ${CMAKE_SOURCE_DIR}/tests/engine/c_client.c)
target_link_libraries(c_api_client PRIVATE vorlian_core m)
set_target_properties(c_api_client PROPERTIES LINKER_LANGUAGE CXX C_STANDARD 99)
add_test(NAME engine.c_client
    COMMAND c_api_client ${CMAKE_SOURCE_DIR}/tests/data/test.dat
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
