# Every JUCE module compiles exactly once, into kelo_juce; everything else
# links it and picks up the module include paths and definitions from it.
add_library(kelo_juce STATIC)
target_link_libraries(kelo_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        Threads::Threads)
# JUCE's recommended flags are -O3 in Release and "-g -O0" in Debug; the sanitizer trees
# set their own (cmake/KeloSanitizers.cmake), which these would override.
if (NOT KELO_SANITIZE)
    target_link_libraries(kelo_juce PUBLIC juce::juce_recommended_config_flags)
endif()

target_compile_definitions(kelo_juce PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# JUCE's LV2 hosting is the test host's (tools/plughost loads LV2 URIs): only a tree
# that builds the plug-ins compiles it.
if (KELO_BUILD_PLUGINS)
    target_compile_definitions(kelo_juce PUBLIC JUCE_PLUGINHOST_LV2=1)
endif()

# juce_events is compiled from a mended copy (JUCE's message-manager lock can hang a host).
include("${CMAKE_CURRENT_LIST_DIR}/KeloJuceMends.cmake")

# juce_gui_basics's source too (JUCE's alert sound writes to the host's standard output).
include("${CMAKE_CURRENT_LIST_DIR}/KeloJuceGuiMends.cmake")

# The VST3 wrapper is compiled from a mended copy too (it mis-reads some host states):
# products/wrappers (and the state fuzz test, in a tree without bundles) puts
# KELO_JUCE_VST3_MENDED_INCLUDE first on the wrapper's include path.
include("${CMAKE_CURRENT_LIST_DIR}/KeloJuceVst3Mends.cmake")

# Re-export the modules' include paths and JUCE_MODULE_AVAILABLE_* flags, not their sources.
target_include_directories(kelo_juce INTERFACE $<TARGET_PROPERTY:kelo_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(kelo_juce INTERFACE $<TARGET_PROPERTY:kelo_juce,COMPILE_DEFINITIONS>)

# JUCE hands every plug-in format target the wrapper sources of all formats, each
# guarded by its own JucePlugin_Build_* flag: the others compile to nothing, yet
# each still costs a compiler run per deliverable. A format target keeps its own.
# The plug-in utilities source (on every deliverable's shared code) holds only the
# VST2 and Unity helpers and the VST2-replacement ids: with neither format built and
# JUCE_VST3_CAN_REPLACE_VST2 off it compiles to nothing too. On Apple the wrappers
# are Objective-C++ files of their own, left as JUCE has them. (products/wrappers then
# compiles the VST3 and Standalone wrappers once for all deliverables.)
if (NOT APPLE)
    foreach (_format IN ITEMS VST3 Standalone)
        get_target_property(_sources juce_audio_plugin_client_${_format} INTERFACE_SOURCES)
        list(FILTER _sources INCLUDE REGEX "/juce_audio_plugin_client_${_format}\\.cpp$")
        list(LENGTH _sources _count)
        if (NOT _count EQUAL 1)
            message(FATAL_ERROR "JUCE's ${_format} wrapper source was not found among the format target's sources")
        endif()
        set_property(TARGET juce_audio_plugin_client_${_format} PROPERTY INTERFACE_SOURCES ${_sources})
    endforeach()
    set_property(TARGET juce_audio_plugin_client_utils PROPERTY INTERFACE_SOURCES "")
endif()

# In the sanitizer trees JUCE's desktop queries do not fork: see cmake/SanitizerNoFork.cpp.
# Every link of those trees wraps the call (cmake/KeloSanitizers.cmake). The deliverables of
# the Release tree keep JUCE's behaviour.
if (KELO_SANITIZE)
    target_sources(kelo_juce PRIVATE "${PROJECT_SOURCE_DIR}/cmake/SanitizerNoFork.cpp")
endif()

# Precompiled headers: JUCE's module headers take most of the time of a project source
# (some 12 s of CPU each in a sanitizer tree, before its own code), so each tree parses
# them once for the project's libraries (position-independent code), once for its other
# programs and once, with GoogleTest's, for the test programs (position-independent
# executables): GCC takes a precompiled header only where the flags that shape it match.
# The owners compile an empty source; kelo_add_folder_library, kelo_add_test_folder and
# kelo_precompile_the_rest (cmake/KeloTargets.cmake) make the others reuse them. With
# ccache, set CCACHE_SLOPPINESS=pch_defines,time_macros (scripts/test does) or those
# sources are compiled uncached.
option(KELO_PRECOMPILED_HEADERS "Parse JUCE's (and the tests' GoogleTest) headers once per tree" ON)
set(KELO_JUCE_PCH_HEADERS <juce_audio_utils/juce_audio_utils.h> <juce_dsp/juce_dsp.h>)
if (KELO_PRECOMPILED_HEADERS)
    add_library(kelo_pch_library OBJECT "${PROJECT_SOURCE_DIR}/cmake/pch/Empty.cpp")
    target_link_libraries(kelo_pch_library PRIVATE kelo_juce)
    target_precompile_headers(kelo_pch_library PRIVATE ${KELO_JUCE_PCH_HEADERS})
    # The programs' own (position-independent executables, no GoogleTest).
    add_library(kelo_pch_program OBJECT "${PROJECT_SOURCE_DIR}/cmake/pch/Empty.cpp")
    set_target_properties(kelo_pch_program PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(kelo_pch_program PRIVATE -fPIE)
    target_link_libraries(kelo_pch_program PRIVATE kelo_juce)
    target_precompile_headers(kelo_pch_program PRIVATE ${KELO_JUCE_PCH_HEADERS})
endif()
