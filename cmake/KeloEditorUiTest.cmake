# kelo_add_hosted_display_test(<test name> <plug-in target> <plughost command> [options]...)
# A plughost check of a plug-in's real VST3 bundle on an X display (Xvfb, with the two atoms
# JUCE expects from a window manager). Skipped when xvfb-run or xprop is missing.
#
# kelo_add_editor_ui_test(<test name> <plug-in target> <plughost editor-ui options>...)
# A single-module editor that way: opened and closed repeatedly, a knob dragged, every UI
# size picked on the credit screen.
#
# KELO_MALFORMED_VALUE_TEXTS: what a value field must refuse, for editor-ui's --refuse (no
# number, a unit of another kind, the empty text, a number run on into more digits or signs).
find_program(KELO_XVFB_RUN xvfb-run)
find_program(KELO_XPROP xprop)
set(KELO_MALFORMED_VALUE_TEXTS "abc|x|dB|5 V||3-4|1.2.3|5e")

function(kelo_add_hosted_display_test name plugin)
    if (NOT (TARGET plughost AND TARGET ${plugin}_VST3 AND KELO_XVFB_RUN AND KELO_XPROP))
        return()
    endif()
    add_test(NAME ${name}
        COMMAND ${KELO_IN_OWN_GROUP} ${KELO_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -noreset" sh -c
            "${KELO_XPROP} -root -f _PRE1 32a -set _PRE1 WM_PROTOCOLS && ${KELO_XPROP} -root -f _PRE2 32a -set _PRE2 WM_STATE && exec \"$0\" \"$@\""
            $<TARGET_FILE:plughost>
            "$<TARGET_GENEX_EVAL:${plugin}_VST3,$<TARGET_PROPERTY:${plugin}_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
            ${ARGN})
    kelo_hosted_test_properties(${name} TIMEOUT 300)
endfunction()

function(kelo_add_editor_ui_test name plugin)
    kelo_add_hosted_display_test(${name} ${plugin} editor-ui ${ARGN})
endfunction()
