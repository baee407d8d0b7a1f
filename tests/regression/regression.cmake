# Regression cases: every folder under tests/regression with an input file runs through the
# program and its output is compared with the expected copies.
add_executable(compare_output ${CMAKE_SOURCE_DIR}/tests/regression/compare_output.cpp)
file(GLOB regression_cases LIST_DIRECTORIES true CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/regression/*)
foreach(case_dir ${regression_cases})
    if(IS_DIRECTORY ${case_dir} AND EXISTS ${case_dir}/input)
        get_filename_component(case_name ${case_dir} NAME)
        add_test(NAME regression.${case_name}
            COMMAND bash ${CMAKE_SOURCE_DIR}/tests/regression/run_case.sh
                $<TARGET_FILE:vorlian> $<TARGET_FILE:compare_output> ${case_dir}
                ${CMAKE_BINARY_DIR}/regression/${case_name})
    endif()
endforeach()
