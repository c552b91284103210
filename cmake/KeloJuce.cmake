# Every JUCE module compiles exactly once, into kelo_juce; everything else
# links it and picks up the module include paths and definitions from it.
add_library(kelo_juce STATIC)
target_link_libraries(kelo_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        juce::juce_recommended_config_flags
        Threads::Threads)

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

# Re-export the modules' include paths and JUCE_MODULE_AVAILABLE_* flags, not their sources.
target_include_directories(kelo_juce INTERFACE $<TARGET_PROPERTY:kelo_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(kelo_juce INTERFACE $<TARGET_PROPERTY:kelo_juce,COMPILE_DEFINITIONS>)
