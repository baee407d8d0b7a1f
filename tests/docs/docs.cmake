# The manual: its reference describes every keyword and option of the program, and every
# input it shows runs.
add_test(NAME docs.reference_covers_keywords_and_options
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
        -P ${CMAKE_SOURCE_DIR}/tests/docs/reference_coverage.cmake)
add_test(NAME docs.manual_inputs_run
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/docs/run_manual_inputs.sh $<TARGET_FILE:vorlian>
        ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/manual_inputs)
set_tests_properties(docs.manual_inputs_run PROPERTIES TIMEOUT 120)
# The numbers the worked examples rest on hold: mass balance of a mix, saturation of the end
# members, arrival of a tracer and retardation by exchange in a column.
add_test(NAME docs.worked_example_numbers
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/docs/worked_examples_check.sh $<TARGET_FILE:vorlian>
        ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/worked_examples)
# The man page is valid troff.
add_test(NAME docs.man_page_renders
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/docs/man_page_check.sh ${CMAKE_SOURCE_DIR}/docs/vorlian.1)
set_tests_properties(docs.man_page_renders PROPERTIES SKIP_RETURN_CODE 77)
# Links between the pages of the manual lead to pages and headings that exist.
find_program(vorlian_docs_python NAMES python3)
if(vorlian_docs_python)
    add_test(NAME docs.links_resolve
        COMMAND ${vorlian_docs_python} ${CMAKE_SOURCE_DIR}/tests/docs/link_check.py
            ${CMAKE_SOURCE_DIR})
else()
    add_test(NAME docs.links_resolve COMMAND ${CMAKE_COMMAND} -E echo
        "skipped: no python3 to check the manual's links")
    set_tests_properties(docs.links_resolve PROPERTIES SKIP_REGULAR_EXPRESSION "skipped:")
endif()
