# The deliverables' formats for Linux hosts beside JUCE's VST3: LV2, and their install.
#
# kelo_add_lv2(<target>
#     SLUG kelo-comp              the URI is urn:vesk-audio:<SLUG>, the UI's <URI>#ui: never change them
#     CLASS CompressorPlugin      an lv2: plug-in class, or empty
#     ENTRY KeloCompEntry.cpp     the file that defines createPluginFilter
#     LINKS kelo_comp ...)        the product's libraries
#
# Builds <target>_LV2, the bundle <build>/lv2/<target>.lv2 (no space in its name):
# the module, and its turtle written from the linked module by tools/lv2turtle.
# `cmake --install` puts it under lib/lv2.
function(kelo_add_lv2 target)
    if (APPLE OR WIN32 OR NOT KELO_BUILD_PLUGINS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "SLUG;CLASS;ENTRY" "LINKS" ${ARGN})
    set(_lv2 ${target}_LV2)
    set(_bundle "${CMAKE_BINARY_DIR}/lv2/${target}.lv2")
    set(_uri "urn:vesk-audio:${ARG_SLUG}")
    get_filename_component(_entry "${ARG_ENTRY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")

    add_library(${_lv2} MODULE "${PROJECT_SOURCE_DIR}/products/lv2/Lv2Entry.cpp" "${_entry}")
    set_target_properties(${_lv2} PROPERTIES PREFIX "" OUTPUT_NAME ${target} LIBRARY_OUTPUT_DIRECTORY "${_bundle}")
    target_compile_definitions(${_lv2} PRIVATE
        KELO_LV2_URI="${_uri}"
        KELO_LV2_CLASS="${ARG_CLASS}"
        KELO_LV2_BINARY="${target}.so"
        KELO_LV2_MAKER="${KELO_MANUFACTURER_NAME}"
        KELO_LV2_MINOR_VERSION=${PROJECT_VERSION_MINOR}
        KELO_LV2_MICRO_VERSION=${PROJECT_VERSION_PATCH})
    target_link_libraries(${_lv2} PRIVATE kelo_lv2 ${ARG_LINKS})
    target_link_options(${_lv2} PRIVATE "LINKER:--no-undefined")
    kelo_warnings(${_lv2})

    # The turtle comes from the module itself; the processor it makes keeps its
    # settings below the build tree.
    set(_home "${CMAKE_BINARY_DIR}/lv2-turtle-home")
    add_custom_command(TARGET ${_lv2} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "${_home}"
        COMMAND ${CMAKE_COMMAND} -E env "HOME=${_home}" "XDG_CONFIG_HOME=${_home}/config" "XDG_DATA_HOME=${_home}/data"
                $<TARGET_FILE:lv2turtle> $<TARGET_FILE:${_lv2}> "${_bundle}"
        VERBATIM)
    add_dependencies(${_lv2} lv2turtle)

    set_property(TARGET ${_lv2} PROPERTY KELO_LV2_BUNDLE "${_bundle}")
    set_property(TARGET ${_lv2} PROPERTY KELO_LV2_URI "${_uri}")
    set_property(GLOBAL APPEND PROPERTY KELO_LV2_TARGETS ${_lv2})
    install(DIRECTORY "${_bundle}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
endfunction()

# kelo_install_vst3(<target>): `cmake --install` puts the deliverable's VST3 bundle under
# lib/vst3, as Linux distributions package plug-ins.
function(kelo_install_vst3 target)
    if (APPLE OR WIN32 OR NOT KELO_BUILD_PLUGINS OR NOT TARGET ${target}_VST3)
        return()
    endif()
    # The test fixtures built on the same base are not deliverables.
    if (NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/products/")
        return()
    endif()
    get_target_property(_bundle ${target}_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
    install(DIRECTORY "${_bundle}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
endfunction()

# kelo_add_lv2_ui_test(<test name> <target> <lv2uihost check> [options]...)
# The bundle's X11 UI in tools/lv2uihost under Xvfb: see its main.cpp for the checks.
function(kelo_add_lv2_ui_test name target)
    if (NOT (TARGET lv2uihost AND TARGET ${target}_LV2 AND KELO_XVFB_RUN))
        return()
    endif()
    add_test(NAME ${name}
        COMMAND ${KELO_IN_OWN_GROUP} ${KELO_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -noreset"
            $<TARGET_FILE:lv2uihost> $<TARGET_FILE:${target}_LV2> ${ARGN})
    kelo_hosted_test_properties(${name} TIMEOUT 300)
endfunction()
