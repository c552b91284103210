# kelo_add_resources(<name> DELIVERABLE <deliverable name> FILES <file>...)
#
# Builds the static library <name> holding a deliverable's build constants: its
# name (KeloDeliverable::name, what the processor's getName returns), its
# embedded resources and their generated lookup (BinaryData::getNamedResource, namedResourceList,
# resourceFileNames/resourceFilenames, namedResourceListSize; see
# plugin/ResourceTable.h). Code that wants the per-resource names includes the
# generated "BinaryData.h". kelo_plugin calls the lookup without defining it, so
# every executable or plug-in that links kelo_plugin links exactly one such
# library, after kelo_plugin.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(KELO_RESGEN_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/../tools/resgen/resgen.py" CACHE INTERNAL "")

function(kelo_add_resources name)
    cmake_parse_arguments(ARG "" "DELIVERABLE" "FILES" ${ARGN})
    if (NOT ARG_DELIVERABLE)
        message(FATAL_ERROR "kelo_add_resources(${name}): DELIVERABLE <name> is required")
    endif()

    set(_out "${CMAKE_CURRENT_BINARY_DIR}/${name}_resgen")
    set(_files)
    foreach (f IN LISTS ARG_FILES)
        get_filename_component(_abs "${f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND _files "${_abs}")
    endforeach()

    list(LENGTH _files _count)
    set(_outputs "${_out}/BinaryData.h" "${_out}/BinaryData.cpp" "${_out}/embed.c")

    # The file list goes through a response file: hundreds of paths with spaces.
    set(_list "${_out}/files.txt")
    string(REPLACE ";" "\n" _list_text "${_files}")
    file(GENERATE OUTPUT "${_list}" CONTENT "${_list_text}\n")

    add_custom_command(
        OUTPUT ${_outputs}
        COMMAND Python3::Interpreter "${KELO_RESGEN_SCRIPT}" --name "${name}" --out "${_out}" --list "${_list}"
                --deliverable "${ARG_DELIVERABLE}"
        DEPENDS "${KELO_RESGEN_SCRIPT}" "${_list}" ${_files}
        COMMENT "Generating the resource table ${name} (${_count} files)"
        VERBATIM)

    # The embedder carries a digest of every file, so a changed file rewrites it and
    # it is reassembled; LTO would hide the assembler's symbols.
    set_source_files_properties("${_out}/embed.c" PROPERTIES COMPILE_OPTIONS "-fno-lto")

    add_library(${name} STATIC ${_outputs})
    target_include_directories(${name} PUBLIC "${_out}" "${PROJECT_SOURCE_DIR}")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)

    # Files that a custom target of another folder generates (the art) need a
    # target-level dependency; file-level ones do not cross folders.
    set(_producers)
    foreach (f IN LISTS _files)
        get_property(_producer GLOBAL PROPERTY "KELO_FILE_PRODUCER:${f}")
        if (_producer)
            list(APPEND _producers ${_producer})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES _producers)
    if (_producers)
        add_dependencies(${name} ${_producers})
    endif()
endfunction()
