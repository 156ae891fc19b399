# Run by ctest before the tests (from <exe>_suites_include.cmake): lists a test executable's
# cases and declares one test per suite, so that a suite runs in one process. Suites named in
# OWN_PROCESS keep one process per case.
#   EXE, OUT, OWN_PROCESS (;-list), ENVIRONMENT (;-list), TIMEOUT
cmake_policy(VERSION 3.25)
execute_process(COMMAND "${EXE}" --gtest_list_tests
    OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc})")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(suite "")
macro(declare_test test filter)
    string(APPEND script "add_test([=[${test}]=] [=[${EXE}]=] [=[--gtest_filter=${filter}]=])\n"
        "set_tests_properties([=[${test}]=] PROPERTIES ENVIRONMENT [=[${ENVIRONMENT}]=] TIMEOUT ${TIMEOUT})\n")
endmacro()
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.")
        set(suite "${CMAKE_MATCH_1}")
        if(NOT suite IN_LIST OWN_PROCESS)
            declare_test("${suite}" "${suite}.*")
        endif()
    elseif(line MATCHES "^  ([^ #]+)" AND suite IN_LIST OWN_PROCESS)
        declare_test("${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}")
    endif()
endforeach()
file(WRITE "${OUT}" "${script}")
