# The manual: its reference describes every keyword and option of the program, and every
# input it shows runs.
add_test(NAME docs.reference_covers_keywords_and_options
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
        -P ${CMAKE_SOURCE_DIR}/tests/docs/reference_coverage.cmake)
add_test(NAME docs.manual_inputs_run
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/docs/run_manual_inputs.sh $<TARGET_FILE:vorlian>
        ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/manual_inputs)
set_tests_properties(docs.manual_inputs_run PROPERTIES TIMEOUT 120)
