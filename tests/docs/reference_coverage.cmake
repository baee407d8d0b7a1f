# Fails when a keyword of the keyword table or an option of an option list of the program is
# missing from the input reference (docs/reference.md). Both are read from the program's own
# sources: the keyword names from src/input/keyword_names.cpp, the option lists from every
# `std::vector<std::string> ...options = {...};` in src/. A keyword must appear in the
# reference as `KEYWORD` (upper case, in backticks), an option as `-option`.
#   cmake -DSOURCE_DIR=<source folder> -P reference_coverage.cmake
file(READ ${SOURCE_DIR}/docs/reference.md reference)

file(READ ${SOURCE_DIR}/src/input/keyword_names.cpp keyword_source)
string(REGEX MATCH "keyword_table_names\\[[a-z_]*\\] = {[^}]*}" keyword_table "${keyword_source}")
string(REGEX MATCHALL "\"[a-z_]+\"" keywords "${keyword_table}")

file(GLOB_RECURSE sources ${SOURCE_DIR}/src/*.cpp)
set(options "")
foreach(source ${sources})
    file(READ ${source} text)
    string(REGEX MATCHALL "std::vector<std::string> +[a-z_]*options *=[^;]*;" lists "${text}")
    foreach(list ${lists})
        string(REGEX MATCHALL "\"[^\"]+\"" names "${list}")
        list(APPEND options ${names})
    endforeach()
endforeach()
list(REMOVE_DUPLICATES options)

# The readers are not found any more (the tables moved): this test must follow them.
list(LENGTH keywords keyword_count)
list(LENGTH options option_count)
if(keyword_count LESS 50 OR option_count LESS 200)
    message(FATAL_ERROR "found only ${keyword_count} keywords and ${option_count} options in "
        "the sources; update tests/docs/reference_coverage.cmake to where the tables are now")
endif()

set(missing "")
foreach(quoted ${keywords})
    string(REPLACE "\"" "" name "${quoted}")
    string(TOUPPER "${name}" upper)
    string(FIND "${reference}" "`${upper}`" at)
    if(at EQUAL -1)
        list(APPEND missing "keyword ${upper}")
    endif()
endforeach()
foreach(quoted ${options})
    string(REPLACE "\"" "" name "${quoted}")
    string(FIND "${reference}" "`-${name}`" at)
    if(at EQUAL -1)
        list(APPEND missing "option -${name}")
    endif()
endforeach()
if(missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "docs/reference.md does not describe:\n  ${text}")
endif()
message(STATUS "docs/reference.md describes all ${keyword_count} keywords and ${option_count} options")
