# Every example input runs through the program and must end with exit code 0.
file(GLOB example_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.dat)
foreach(example ${example_inputs})
    get_filename_component(example_name ${example} NAME_WE)
    add_test(NAME example.${example_name}
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cases/run_example.sh
            $<TARGET_FILE:vorlian> ${example} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
            ${CMAKE_BINARY_DIR}/examples/${example_name})
    set_tests_properties(example.${example_name} PROPERTIES TIMEOUT 120)
endforeach()
