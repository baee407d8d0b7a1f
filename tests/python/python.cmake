# The Python module's tests, run with the interpreter the module was built for. Without the
# module (no pybind11 or Python headers) each test reports why it is skipped.
set(python_tests engine monte_carlo)
foreach(name ${python_tests})
    if(TARGET vorlian_python)
        add_test(NAME python.${name}
            COMMAND ${Python_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/python/test_${name}.py
            WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
        set_tests_properties(python.${name} PROPERTIES
            ENVIRONMENT "PYTHONPATH=${CMAKE_BINARY_DIR}/python;VORLIAN_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
            SKIP_RETURN_CODE 77 TIMEOUT 120)
    else()
        add_test(NAME python.${name} COMMAND ${CMAKE_COMMAND} -E echo
            "skipped: the Python module was not built (${vorlian_python_missing})")
        set_tests_properties(python.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped:")
    endif()
endforeach()

# The installed package finds the installed default database.
if(TARGET vorlian_python)
    add_test(NAME python.installed_package
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/python/installed_test.sh ${CMAKE_COMMAND}
            ${Python_EXECUTABLE} ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/python_install_test)
    set_tests_properties(python.installed_package PROPERTIES TIMEOUT 120)
endif()
