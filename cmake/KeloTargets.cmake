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
        if (TARGET kelo_pch_library)
            target_precompile_headers(${name} REUSE_FROM kelo_pch_library)
        endif()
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

# Labels that pick the tests of a run, each with a target that builds what its tests run,
# so that a tree builds no more than the run needs (scripts/test and its profiles):
#   tsan     the ThreadSanitizer tree's tests: the test programs where threads meet and the
#            hosted tests without a display
#   threads  of those, the share of a small machine: the programs and hosted tests that
#            cross threads most (with KELO_TSAN_THREADS_ONLY their shards run only the
#            cases named THREADS)
# kelo_select_test(<test> LABELS <label>... NEEDS <target>...) adds the labels to a test
# (after its LABELS property is set) and makes tests_<label> build the targets it needs.
function(kelo_select_test test)
    cmake_parse_arguments(ARG "" "" "LABELS;NEEDS" ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY LABELS ${ARG_LABELS})
    foreach (_label IN LISTS ARG_LABELS)
        set_property(GLOBAL APPEND PROPERTY KELO_SELECTION_LABELS ${_label})
        set_property(GLOBAL APPEND PROPERTY KELO_SELECTION_NEEDS_${_label} ${ARG_NEEDS})
    endforeach()
endfunction()

# After every folder is added: tests_<label> for each label given through kelo_select_test.
function(kelo_add_selection_targets)
    get_property(_labels GLOBAL PROPERTY KELO_SELECTION_LABELS)
    list(REMOVE_DUPLICATES _labels)
    foreach (_label IN LISTS _labels)
        get_property(_needs GLOBAL PROPERTY KELO_SELECTION_NEEDS_${_label})
        list(REMOVE_DUPLICATES _needs)
        add_custom_target(tests_${_label})
        if (_needs)
            add_dependencies(tests_${_label} ${_needs})
        endif()
    endforeach()
endfunction()

# One GoogleTest executable per test folder, every .cpp in it, registered with CTest.
#   LABELS        its tests' labels; in the sharded trees "tsan" and "threads" select it
#                 (kelo_select_test)
#   THREADS       GoogleTest filter of the cases that cross threads (KELO_TSAN_THREADS_ONLY)
#   SHARD_EXCLUDE cases the shards leave out: ones that skip themselves in this tree and
#                 run elsewhere; any other skipped case fails its shard
#   LOG           its tests run with the developer log on (KELO_LOG=1): some read its lines
function(kelo_add_test_folder name)
    cmake_parse_arguments(ARG "LOG" "THREADS" "LINKS;LABELS;SHARD_EXCLUDE" ${ARGN})
    # The small profile runs the label "threads", and of it only the THREADS cases: one
    # without the other is a selection that never runs.
    if (NOT "${ARG_THREADS}" STREQUAL "" AND NOT "threads" IN_LIST ARG_LABELS)
        message(FATAL_ERROR "kelo_add_test_folder(${name}): THREADS cases need the label threads")
    elseif ("${ARG_THREADS}" STREQUAL "" AND "threads" IN_LIST ARG_LABELS)
        message(FATAL_ERROR "kelo_add_test_folder(${name}): the label threads needs its THREADS cases")
    endif()
    set(_log KELO_LOG=unset:)
    if (ARG_LOG)
        set(_log KELO_LOG=set:1)
    endif()
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if (NOT _sources OR NOT KELO_BUILD_UNIT_TESTS)
        return()
    endif()
    add_executable(${name} ${_sources})
    target_link_libraries(${name} PRIVATE kelo_test_support ${ARG_LINKS})
    kelo_warnings(${name})
    kelo_unity_build(${name})
    if (TARGET kelo_pch_tests)
        target_precompile_headers(${name} REUSE_FROM kelo_pch_tests)
    endif()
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
            set_tests_properties(${name}.shard${i} PROPERTIES TIMEOUT ${KELO_SHARD_TIMEOUT}
                FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
                ENVIRONMENT "KELO_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;GTEST_TOTAL_SHARDS=${KELO_TEST_SHARDS};GTEST_SHARD_INDEX=${i};GTEST_FILTER=${_include}-${_exclude}"
                ENVIRONMENT_MODIFICATION ${_log})
            kelo_select_test(${name}.shard${i} LABELS ${ARG_LABELS} NEEDS ${name})
        endforeach()
    else()
        # gtest_discover_tests marks a case that calls GTEST_SKIP as skipped. Its PROPERTIES
        # reach the generated test file flattened (a second label read as a property name),
        # so the cases get theirs from a file of our own, included after the discovered ones.
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
        set(_limits "${CMAKE_CURRENT_BINARY_DIR}/${name}_limits.cmake")
        file(WRITE "${_limits}"
            "if (DEFINED ${name}_TESTS)\n"
            "    set(_kelo_cases \${${name}_TESTS})\n"
            "else()\n"
            "    set(_kelo_cases ${name}_NOT_BUILT)\n"
            "endif()\n"
            "if (_kelo_cases)\n"
            "    set_tests_properties(\${_kelo_cases} PROPERTIES LABELS [==[${ARG_LABELS}]==] TIMEOUT ${KELO_TEST_TIMEOUT}\n"
            "        ENVIRONMENT [==[KELO_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp]==] ENVIRONMENT_MODIFICATION [==[${_log}]==])\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_limits}")
        set_property(GLOBAL APPEND PROPERTY KELO_DISCOVERED_PROGRAMS ${name})
    endif()
endfunction()

# kelo_precompile_the_rest(): after every folder is added, the project's other libraries and
# programs on JUCE (product libraries, fixtures, hosts, tools) reuse the tree's precompiled
# headers too (cmake/KeloJuce.cmake). Left as they are: targets with a header set of their
# own, JUCE's plug-in targets and the LV2 modules (their JucePlugin_ and wrapper settings
# shape JUCE's headers), targets that set a JUCE option or an optimisation level of their own
# (the header would not match, and GCC would parse it in full), and those not on JUCE.
function(_kelo_links_juce target out)
    set(_found OFF)
    get_target_property(_links ${target} LINK_LIBRARIES)
    get_target_property(_interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach (_item IN LISTS _links _interface)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _item "${_item}")
        if (_item STREQUAL "kelo_juce")
            set(_found ON)
        elseif (_item MATCHES "^kelo_" AND TARGET ${_item})
            get_target_property(_seen ${_item} _KELO_LINKS_JUCE)
            if (_seen STREQUAL "_seen-NOTFOUND")
                _kelo_links_juce(${_item} _seen)
                set_property(TARGET ${_item} PROPERTY _KELO_LINKS_JUCE ${_seen})
            endif()
            if (_seen)
                set(_found ON)
            endif()
        endif()
        if (_found)
            break()
        endif()
    endforeach()
    set(${out} ${_found} PARENT_SCOPE)
endfunction()

function(_kelo_precompile_folder dir)
    get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach (_target IN LISTS _targets)
        get_target_property(_type ${_target} TYPE)
        get_target_property(_imported ${_target} IMPORTED)
        if (_imported OR NOT _type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
            OR _target MATCHES "^kelo_pch_")
            continue()
        endif()
        get_target_property(_own ${_target} PRECOMPILE_HEADERS)
        get_target_property(_reuse ${_target} PRECOMPILE_HEADERS_REUSE_FROM)
        get_target_property(_plugin ${_target} JUCE_IS_PLUGIN)
        get_target_property(_definitions ${_target} COMPILE_DEFINITIONS)
        get_target_property(_options ${_target} COMPILE_OPTIONS)
        if (_own OR _reuse OR _plugin OR _definitions MATCHES "(^|;)(JUCE|Juce)" OR _options MATCHES "(^|;)-O")
            continue()
        endif()
        _kelo_links_juce(${_target} _on_juce)
        if (NOT _on_juce)
            continue()
        endif()
        get_target_property(_links ${_target} LINK_LIBRARIES)
        if (_type STREQUAL "EXECUTABLE")
            if (_links MATCHES "kelo_test_support|GTest::")
                target_precompile_headers(${_target} REUSE_FROM kelo_pch_tests)
            else()
                target_precompile_headers(${_target} REUSE_FROM kelo_pch_program)
            endif()
        else()
            target_precompile_headers(${_target} REUSE_FROM kelo_pch_library)
        endif()
    endforeach()
    get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach (_sub IN LISTS _subdirs)
        _kelo_precompile_folder("${_sub}")
    endforeach()
endfunction()

function(kelo_precompile_the_rest)
    if (TARGET kelo_pch_library AND TARGET kelo_pch_tests AND TARGET kelo_pch_program)
        _kelo_precompile_folder("${PROJECT_SOURCE_DIR}")
    endif()
endfunction()
