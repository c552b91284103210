# JUCE 7.0.5's LookAndFeel::playAlertSound() writes a bell ("\a") to standard output on
# Linux, which a plug-in shares with its host (a pipeline may carry its audio there). JUCE
# plays it when the user clicks a component blocked by a modal window, such as an open
# message box, whatever look-and-feel that component has. kelo_juce compiles juce_gui_basics
# from a copy in which the alert is silent. Only the module's source is taken from the copy;
# its headers, unchanged, are still included from Debian's tree everywhere else.

get_target_property(_gui_modules juce_gui_basics INTERFACE_JUCE_MODULE_PATH)
set(_gui_from "${_gui_modules}/juce_gui_basics")
set(_gui_copy_parent "${CMAKE_BINARY_DIR}/juce-mended-gui")
set(_gui_to "${_gui_copy_parent}/juce_gui_basics")
set(_gui_mended_file "native/juce_linux_Windowing.cpp")

# The module's source includes its neighbours by relative paths: the rest of the module as
# it is (a copy is rewritten only when Debian's changes).
file(COPY "${_gui_from}" DESTINATION "${_gui_copy_parent}" PATTERN "juce_linux_Windowing.cpp" EXCLUDE)
include("${CMAKE_CURRENT_LIST_DIR}/KeloMendText.cmake")
kelo_mend_start("${_gui_from}/${_gui_mended_file}" "${_gui_to}/${_gui_mended_file}")

kelo_mend([==[
void LookAndFeel::playAlertSound()
{
    std::cout << "\a" << std::flush;
}]==] [==[
// Silent: standard output is the host's.
void LookAndFeel::playAlertSound()
{
}]==])

kelo_mend_finish()

get_target_property(_gui_sources juce_gui_basics INTERFACE_SOURCES)
string(REPLACE "${_gui_from}/juce_gui_basics.cpp" "${_gui_to}/juce_gui_basics.cpp" _gui_mended_sources "${_gui_sources}")
if (_gui_mended_sources STREQUAL _gui_sources)
    message(FATAL_ERROR "juce_gui_basics.cpp was not found among juce_gui_basics's sources: ${_gui_sources}")
endif()
set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES "${_gui_mended_sources}")
