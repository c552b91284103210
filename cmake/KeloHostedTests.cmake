# The tests that put a window on screen run under xvfb-run, with xprop creating the
# atoms JUCE expects from a window manager. Without them those tests are left out,
# unless KELO_REQUIRE_DISPLAY_TESTS is on (scripts/test sets it): then it is an error.
find_program(KELO_XVFB_RUN xvfb-run)
find_program(KELO_XPROP xprop)
option(KELO_REQUIRE_DISPLAY_TESTS "Fail the configuration when xvfb-run or xprop is missing" OFF)
if (KELO_BUILD_TESTS AND NOT (KELO_XVFB_RUN AND KELO_XPROP))
    if (KELO_REQUIRE_DISPLAY_TESTS)
        message(FATAL_ERROR "xvfb-run or xprop not found, and the display tests are required "
                            "(scripts/install-deps installs them: xvfb, xauth, x11-utils)")
    endif()
    message(WARNING "xvfb-run or xprop not found: the tests that need a display are left out")
endif()

# Every hosted test runs under tests/hosted/in-own-group: its command gets a process group
# of its own, which is ended with it, also when CTest's time limit kills the runner (CTest
# kills only its direct child). Put ${KELO_IN_OWN_GROUP} first in the test's COMMAND,
# with $<TARGET_FILE:...> for a target; the configuration checks that every hosted test
# does (cmake/KeloTestChecks.cmake).
set(KELO_IN_OWN_GROUP "${PROJECT_SOURCE_DIR}/tests/hosted/in-own-group")

# kelo_hosted_test_properties(<test name> TIMEOUT <seconds>)
#
# Labels a test that loads a plug-in bundle "hosted" (kept out of the sanitizer runs)
# and points its settings and preset folders below the build tree: the hosted plug-in
# creates them, and they must stay out of the real home. Every hosted test calls it,
# whichever host it runs.
function(kelo_hosted_test_properties name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
    # One home per test: editor tests write the UI size into the settings file, and
    # hosted tests run side by side.
    set(_home "${CMAKE_BINARY_DIR}/test-tmp/hosted-home/${name}")
    file(MAKE_DIRECTORY "${_home}/config" "${_home}/data")
    set_tests_properties(${name} PROPERTIES LABELS hosted TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "XDG_CONFIG_HOME=${_home}/config;XDG_DATA_DIRS=${_home}/data")
    # A minute before CTest's limit, in-own-group prints where the test hangs. Apart from
    # ENVIRONMENT, which some tests set again.
    math(EXPR _stacks_after "${ARG_TIMEOUT} - 60")
    if (_stacks_after GREATER 0)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION "KELO_STACKS_AFTER=set:${_stacks_after}")
    endif()
endfunction()

# kelo_sanitizer_hosted_test(<test name> NEEDS <host and bundle targets>...)
#
# A hosted test without a display, which the ThreadSanitizer tree runs through its own
# bundles and hosts (label "tsan"). On a small machine ("threads") only the tests that move
# parameters and modes while the bundle plays, load states or open the editor, through the
# bundles with the most threads (the suite, the reverb's own, the coupled filter knobs' and
# the base's test bundle), and the bare LV2 host's.
set(KELO_THREADS_HOSTED_TESTS "^((|pro_|space_|tone_)hosted_(allocations|roundtrip|coupling|automate|editor)|lv2_host_checks_.*)$")
function(kelo_sanitizer_hosted_test name)
    cmake_parse_arguments(ARG "" "" "NEEDS" ${ARGN})
    set(_labels tsan)
    if (name MATCHES "${KELO_THREADS_HOSTED_TESTS}")
        list(APPEND _labels threads)
    endif()
    kelo_select_test(${name} LABELS ${_labels} NEEDS ${ARG_NEEDS})
endfunction()

# kelo_add_hosted_test(<test name> <plug-in target> <plughost command> [arguments...])
#
# Runs tools/plughost on the VST3 bundle of a juce_add_plugin target as a CTest
# test labelled "hosted" (kept out of the sanitizer runs). See tools/plughost/main.cpp
# for the commands: info, process, sanitise, enable, allocations, set, chunk,
# roundtrip, fuzz, state-stream, host-contract.
function(kelo_add_hosted_test name plugin)
    if (NOT TARGET ${plugin}_VST3)
        message(FATAL_ERROR "kelo_add_hosted_test(${name}): ${plugin} has no VST3 format")
    endif()
    add_test(NAME ${name}
        COMMAND ${KELO_IN_OWN_GROUP} $<TARGET_FILE:plughost>
            "$<TARGET_GENEX_EVAL:${plugin}_VST3,$<TARGET_PROPERTY:${plugin}_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
            ${ARGN})
    kelo_hosted_test_properties(${name} TIMEOUT 600)
    kelo_sanitizer_hosted_test(${name} NEEDS plughost ${plugin}_VST3)
    if (TARGET plughost)
        add_dependencies(${plugin}_VST3 plughost)
    endif()
endfunction()
