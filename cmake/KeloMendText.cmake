# Mending a copy of one JUCE source at configure time: kelo_mend_start reads Debian's file,
# each kelo_mend replaces code that must occur exactly once (a JUCE that no longer has it
# stops the configuration rather than building unmended), and kelo_mend_finish writes the
# copy, only when it changed, so that nothing rebuilds on a plain reconfigure.
include_guard(GLOBAL)

macro(kelo_mend_start source copy)
    set(_kelo_mend_source "${source}")
    set(_kelo_mend_copy "${copy}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    file(READ "${source}" _kelo_mend_text)
    string(REPLACE "\r\n" "\n" _kelo_mend_text "${_kelo_mend_text}")
endmacro()

function(kelo_mend old new)
    string(FIND "${_kelo_mend_text}" "${old}" _first)
    string(FIND "${_kelo_mend_text}" "${old}" _last REVERSE)
    if (_first EQUAL -1 OR NOT _first EQUAL _last)
        message(FATAL_ERROR "JUCE's ${_kelo_mend_source} does not have, exactly once, the code that "
                            "${CMAKE_CURRENT_LIST_FILE} mends:\n${old}")
    endif()
    string(REPLACE "${old}" "${new}" _text "${_kelo_mend_text}")
    set(_kelo_mend_text "${_text}" PARENT_SCOPE)
endfunction()

function(kelo_mend_finish)
    set(_written "")
    if (EXISTS "${_kelo_mend_copy}")
        file(READ "${_kelo_mend_copy}" _written)
    endif()
    if (NOT _written STREQUAL _kelo_mend_text)
        file(WRITE "${_kelo_mend_copy}" "${_kelo_mend_text}")
    endif()
endfunction()
