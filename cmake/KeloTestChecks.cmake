# Checked as the tree is configured: every test has a time limit (TIMEOUT), so that a hang
# fails with the test's name, and every test that loads a plug-in bundle (label "hosted") or
# puts a window on a display (run through xvfb-run) runs under tests/hosted/in-own-group
# (${KELO_IN_OWN_GROUP}): CTest's time limit kills only its direct child, and what that child
# started would outlive the test. A failed check stops the configuration, naming the tests.
#
# CMake 3.25 reads a test's properties only in the folder that added it, so add_test below
# notes each test and the program it runs, and checks its folder's tests once that folder's
# CMakeLists.txt is done (its set_tests_properties calls made). The unit-test programs'
# cases are registered when the programs are built (gtest_discover_tests): their limits
# come from kelo_add_test_folder's file, so a discovery made any other way fails here too;
# scripts/check-test-limits checks the registered cases of a built tree.

# The built-in add_test, called with its arguments exactly as given (a value may hold
# semicolons), after noting the test for the check.
function(add_test)
    set(_args)
    set(_program_at -1)
    if (ARGV0 STREQUAL "NAME")
        set(_name "${ARGV1}")
    else()
        set(_name "${ARGV0}")
        set(_program_at 1)
    endif()
    math(EXPR _last "${ARGC} - 1")
    foreach (_i RANGE ${_last})
        string(APPEND _args " [==[${ARGV${_i}}]==]")
        if (_program_at EQUAL -1 AND "${ARGV${_i}}" STREQUAL "COMMAND")
            math(EXPR _program_at "${_i} + 1")
        endif()
    endforeach()
    cmake_language(EVAL CODE "_add_test(${_args})")

    get_filename_component(_program "${ARGV${_program_at}}" NAME)
    set_property(DIRECTORY APPEND PROPERTY KELO_CHECKED_TESTS "${_name}")
    set_property(DIRECTORY PROPERTY "KELO_PROGRAM_${_name}" "${_program}")
    get_property(_scheduled DIRECTORY PROPERTY KELO_TESTS_CHECK_SCHEDULED)
    if (NOT _scheduled)
        set_property(DIRECTORY PROPERTY KELO_TESTS_CHECK_SCHEDULED ON)
        cmake_language(DEFER CALL _kelo_check_folder_tests)
    endif()
endfunction()

function(_kelo_check_folder_tests)
    get_property(_tests DIRECTORY PROPERTY KELO_CHECKED_TESTS)
    set(_no_limit)
    set(_not_in_group)
    foreach (_test IN LISTS _tests)
        get_test_property("${_test}" TIMEOUT _timeout)
        if (NOT _timeout OR _timeout LESS_EQUAL 0)
            list(APPEND _no_limit "${_test}")
        endif()
        get_test_property("${_test}" LABELS _labels)
        get_property(_program DIRECTORY PROPERTY "KELO_PROGRAM_${_test}")
        if (NOT _program STREQUAL "in-own-group" AND (_program STREQUAL "xvfb-run" OR "hosted" IN_LIST _labels))
            list(APPEND _not_in_group "${_test}")
        endif()
    endforeach()
    if (_no_limit)
        list(JOIN _no_limit ", " _no_limit)
        message(SEND_ERROR "tests without a time limit (TIMEOUT): ${_no_limit}")
    endif()
    if (_not_in_group)
        list(JOIN _not_in_group ", " _not_in_group)
        message(SEND_ERROR "tests not run under tests/hosted/in-own-group (\${KELO_IN_OWN_GROUP}): ${_not_in_group}")
    endif()
endfunction()

# At the end of the configuration: every test program's discovery (gtest_discover_tests
# adds a file "<program>[<n>]_include.cmake" to its folder) made by kelo_add_test_folder.
function(_kelo_check_discoveries dir)
    get_property(_discovered GLOBAL PROPERTY KELO_DISCOVERED_PROGRAMS)
    get_property(_files DIRECTORY "${dir}" PROPERTY TEST_INCLUDE_FILES)
    foreach (_file IN LISTS _files)
        if (_file MATCHES "/([^/]+)\\[[0-9]+\\]_include\\.cmake$" AND NOT CMAKE_MATCH_1 IN_LIST _discovered)
            message(SEND_ERROR "${CMAKE_MATCH_1}: its cases are discovered without time limits "
                               "(register a test program with kelo_add_test_folder)")
        endif()
    endforeach()
    get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach (_sub IN LISTS _subdirs)
        _kelo_check_discoveries("${_sub}")
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _kelo_check_discoveries "${CMAKE_SOURCE_DIR}")
