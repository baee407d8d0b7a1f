# Every example input runs through the program as given, from the top folder and from
# examples/, and must end with exit code 0 both times.
file(GLOB example_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.dat)
foreach(example ${example_inputs})
    get_filename_component(example_name ${example} NAME_WE)
    add_test(NAME example.${example_name}
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cases/run_example.sh
            $<TARGET_FILE:vorlian> ${example} ${CMAKE_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/examples/${example_name})
    set_tests_properties(example.${example_name} PROPERTIES TIMEOUT 120)
endforeach()

# Inputs that once crashed, hung or read wrapped numbers: each must end with the exit code and
# the messages its header names, on the teaching database and on the default one.
file(GLOB bad_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/cases/bad_input/*.dat)
foreach(bad_input ${bad_inputs})
    get_filename_component(bad_name ${bad_input} NAME_WE)
    # A header line "# databases: vorlian" (or "test") limits a case to one of them.
    set(db_names test vorlian)
    file(STRINGS ${bad_input} db_line REGEX "^# databases: " LIMIT_COUNT 1)
    if(db_line)
        string(REGEX REPLACE "^# databases: *" "" db_line "${db_line}")
        string(REPLACE " " ";" db_names "${db_line}")
    endif()
    foreach(db_name ${db_names})
        if(db_name STREQUAL "test")
            set(db_file ${CMAKE_SOURCE_DIR}/tests/data/test.dat)
        else()
            set(db_file ${CMAKE_BINARY_DIR}/vorlian.dat)
        endif()
        add_test(NAME bad_input.${bad_name}.${db_name}
            COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cases/run_bad_input.sh
                $<TARGET_FILE:vorlian> ${bad_input} ${db_file}
                ${CMAKE_BINARY_DIR}/bad_input/${bad_name}.${db_name})
        set_tests_properties(bad_input.${bad_name}.${db_name} PROPERTIES TIMEOUT 60)
    endforeach()
endforeach()
