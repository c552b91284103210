# Warnings for the project's own code (JUCE's own sources are not held to them).
function(kelo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# The project's sources are small next to the JUCE, GoogleTest and standard headers
# each one parses, so its libraries and test programs compile in batches of sources
# (unity builds), which cuts the CPU time of a cold build. Helpers in an anonymous
# namespace must then have names of their own within their folder.
option(KELO_UNITY_BUILD "Compile the project's libraries and tests in batches" ON)
set(KELO_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch in a unity build")

function(kelo_unity_build target)
    if (KELO_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KELO_UNITY_BATCH_SIZE})
        # A test fixture in an anonymous namespace is fine in a batch too.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
endfunction()

# One static library per source folder: every .cpp directly in the folder.
# New files are picked up at the next build without touching CMake.
function(kelo_add_folder_library name)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    file(GLOB _headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    if (_sources)
        add_library(${name} STATIC ${_sources} ${_headers})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_LINKS})
        kelo_warnings(${name})
        kelo_unity_build(${name})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    endif()
endfunction()

# Each test case runs as a CTest test of its own, unless KELO_TEST_SHARDS is set: then
# every program runs as that many shards. The sanitizer trees use it, since there a
# process that builds its processors and decodes its responses for one case costs more
# than the case itself.
set(KELO_TEST_SHARDS 0 CACHE STRING "Run each test program as this many CTest tests (0: one per test case)")
# Every test has a time limit, so that a hang fails with the test's name instead of
# stalling the run: a case on its own takes seconds, a sanitizer shard of a program minutes.
set(KELO_TEST_TIMEOUT 180 CACHE STRING "Seconds one test case may run")
set(KELO_SHARD_TIMEOUT 1200 CACHE STRING "Seconds one shard of a test program may run")
# The shards of the ThreadSanitizer tree may run only the cases of each program that
# cross threads (kelo_add_test_folder's THREADS), to fit a machine with few cores.
option(KELO_TSAN_THREADS_ONLY "In the shards, run only the cases a program names as crossing threads" OFF)

# One GoogleTest executable per test folder, every .cpp in it, registered with CTest.
#   THREADS       GoogleTest filter of the cases that cross threads (KELO_TSAN_THREADS_ONLY)
#   SHARD_EXCLUDE cases the shards leave out: ones that skip themselves in this tree and
#                 run elsewhere; any other skipped case fails its shard
function(kelo_add_test_folder name)
    cmake_parse_arguments(ARG "" "THREADS" "LINKS;LABELS;SHARD_EXCLUDE" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if (NOT _sources OR NOT KELO_BUILD_UNIT_TESTS)
        return()
    endif()
    add_executable(${name} ${_sources})
    target_link_libraries(${name} PRIVATE kelo_test_support ${ARG_LINKS})
    kelo_warnings(${name})
    kelo_unity_build(${name})
    if (KELO_TEST_SHARDS GREATER 0)
        # The on-screen editor cases need a display: editor_on_screen runs them under Xvfb.
        set(_exclude "OnScreen.*" "RealInput.*" ${ARG_SHARD_EXCLUDE})
        list(JOIN _exclude ":" _exclude)
        set(_include "*")
        if (KELO_TSAN_THREADS_ONLY)
            if (NOT ARG_THREADS)
                return()
            endif()
            set(_include "${ARG_THREADS}")
        endif()
        math(EXPR _last "${KELO_TEST_SHARDS} - 1")
        foreach (i RANGE ${_last})
            # In a process group of its own, ended with it (cmake/KeloHostedTests.cmake).
            add_test(NAME ${name}.shard${i} COMMAND ${KELO_IN_OWN_GROUP} $<TARGET_FILE:${name}>)
            # A shard passes on its exit code; a skipped case is reported as a failure,
            # so that a case quietly not run does not count as passed.
            set_tests_properties(${name}.shard${i} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${KELO_SHARD_TIMEOUT}
                FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
                ENVIRONMENT "KELO_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;GTEST_TOTAL_SHARDS=${KELO_TEST_SHARDS};GTEST_SHARD_INDEX=${i};GTEST_FILTER=${_include}-${_exclude}")
        endforeach()
    else()
        # gtest_discover_tests marks a case that calls GTEST_SKIP as skipped.
        gtest_discover_tests(${name}
            DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${KELO_TEST_TIMEOUT}
                       ENVIRONMENT "KELO_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
    endif()
endfunction()
