# cmake -DTREE=<build tree> -P CheckTestsInOwnGroup.cmake
#
# Fails when a test of the tree that loads a plug-in bundle (label "hosted") or puts a window
# on a display (run through xvfb-run) does not run under tests/hosted/in-own-group
# (${KELO_IN_OWN_GROUP}): CTest's time limit kills only its direct child, and what that
# child started would outlive the test.
#
# The tree's CTestTestfile.cmake files are read as CTest reads them, with the commands they
# call defined here to note each test's program and labels.
cmake_minimum_required(VERSION 3.20)
if (NOT TREE OR NOT EXISTS "${TREE}/CTestTestfile.cmake")
    message(FATAL_ERROR "usage: cmake -DTREE=<configured build tree> -P CheckTestsInOwnGroup.cmake")
endif()

function(add_test name program)
    get_filename_component(program "${program}" NAME)
    set_property(GLOBAL APPEND PROPERTY KELO_TESTS "${name}")
    set_property(GLOBAL PROPERTY "KELO_PROGRAM_${name}" "${program}")
endfunction()

# set_tests_properties(<test>... PROPERTIES <name> <value>...): each argument read whole, as a
# value may hold semicolons.
function(set_tests_properties)
    set(names)
    set(i 0)
    while (i LESS ARGC AND NOT "${ARGV${i}}" STREQUAL "PROPERTIES")
        list(APPEND names "${ARGV${i}}")
        math(EXPR i "${i} + 1")
    endwhile()
    math(EXPR i "${i} + 1")
    while (i LESS ARGC)
        math(EXPR value "${i} + 1")
        if ("${ARGV${i}}" STREQUAL "LABELS")
            foreach (name IN LISTS names)
                set_property(GLOBAL APPEND PROPERTY "KELO_LABELS_${name}" "${ARGV${value}}")
            endforeach()
        endif()
        math(EXPR i "${i} + 2")
    endwhile()
endfunction()

function(subdirs)
    set(parent "${kelo_dir}")
    foreach (sub IN LISTS ARGN)
        if (IS_ABSOLUTE "${sub}")
            set(kelo_dir "${sub}")
        else()
            set(kelo_dir "${parent}/${sub}")
        endif()
        if (EXISTS "${kelo_dir}/CTestTestfile.cmake")
            include("${kelo_dir}/CTestTestfile.cmake")
        endif()
    endforeach()
endfunction()

get_filename_component(TREE "${TREE}" ABSOLUTE)
subdirs("${TREE}")

get_property(tests GLOBAL PROPERTY KELO_TESTS)
set(bad)
foreach (name IN LISTS tests)
    get_property(program GLOBAL PROPERTY "KELO_PROGRAM_${name}")
    get_property(labels GLOBAL PROPERTY "KELO_LABELS_${name}")
    if (NOT program STREQUAL "in-own-group" AND (program STREQUAL "xvfb-run" OR "hosted" IN_LIST labels))
        list(APPEND bad "${name}")
    endif()
endforeach()
list(LENGTH tests count)
if (count EQUAL 0)
    message(FATAL_ERROR "no tests found in ${TREE}")
endif()
if (bad)
    list(JOIN bad ", " bad)
    message(FATAL_ERROR "not run under tests/hosted/in-own-group (\${KELO_IN_OWN_GROUP}): ${bad}")
endif()
