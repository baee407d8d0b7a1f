# Runs the program on load_database.inp with the committed database and fails on a non-zero
# exit code or on any error message: every line of the database must be what the reader of
# the input language accepts. Variables: VORLIAN, INPUT, OUTPUT, DATABASE.
execute_process(COMMAND ${VORLIAN} ${INPUT} ${OUTPUT} ${DATABASE}
                RESULT_VARIABLE exit_code OUTPUT_VARIABLE screen ERROR_VARIABLE console)
set(text "")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} text)
endif()
string(REGEX MATCH "ERROR:[^\n]*(\n[^\n]*)?" first "${text}${console}")
if(NOT exit_code EQUAL 0 OR first)
    message(FATAL_ERROR "vorlian exited with ${exit_code} on the database; first error:\n${first}")
endif()
