# The installed program: `cmake --install` into a temporary prefix, then an example run from
# there without a database argument must find the installed default database.
add_test(NAME install.prefix_runs_example
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_COMMAND}
        ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/install_test)
set_tests_properties(install.prefix_runs_example PROPERTIES TIMEOUT 120)
