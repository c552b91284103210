# The editors' images are build products: tools/art draws them from each
# deliverable's manifest, resources/<deliverable>/art/manifest.json.
#
# kelo_art_files(<deliverable folder> <out-var>)
#
#   <deliverable folder> is pro, space, tone, sfx, comp or ds. Sets <out-var> to
#   every file the deliverable embeds from its art: for each image of the manifest
#   <name>.png and <name>@2x.png, or for a sheet of more than one frame the packs
#   <name>.frames and <name>@2x.frames (its frames decode one at a time), the
#   manifest itself as "art-manifest.json" (the graphics store reads the grids
#   from it), the five interface fonts and the two fallback fonts. The sheets'
#   PNG files are drawn too, for review and the art tests, but not embedded.
#   Pass the list to kelo_add_resources(... FILES ...); the resource library then
#   waits for the drawing by itself, from whatever folder it is called:
#
#       kelo_art_files(space _art)
#       kelo_add_resources(kelo_space_resources DELIVERABLE "Kelo Space" FILES ${_presets} ${_art})
#
#   The tool runs once per deliverable, only when the tool or the manifest
#   changes; the six runs are independent, so the build runs them in parallel.
#   It also leaves a contact sheet and an editor preview for review in
#   <build>/generated/art/ (not embedded).
set(KELO_FONT_DIR "/usr/share/fonts/opentype/inter" CACHE PATH "Folder of the five interface font files (Debian's fonts-inter)")
set(KELO_FONT_FILES "")
foreach (_style IN ITEMS Bold Medium MediumItalic Regular SemiBold)
    list(APPEND KELO_FONT_FILES "${KELO_FONT_DIR}/Inter-${_style}.otf")
endforeach()

# What Inter has no glyph for (U+FFFD among others) the editors draw with DejaVu Sans
# (Debian's fonts-dejavu-core): book for the regular and medium styles, bold for the bold ones.
set(KELO_FALLBACK_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Folder of the fallback font files (Debian's fonts-dejavu-core)")
set(KELO_FALLBACK_FONT_FILES "${KELO_FALLBACK_FONT_DIR}/DejaVuSans.ttf" "${KELO_FALLBACK_FONT_DIR}/DejaVuSans-Bold.ttf")

set(KELO_ART_DIR "${CMAKE_BINARY_DIR}/generated/art")

function(kelo_art_files folder outvar)
    set(_manifest "${PROJECT_SOURCE_DIR}/resources/${folder}/art/manifest.json")
    if (NOT EXISTS "${_manifest}")
        message(FATAL_ERROR "kelo_art_files(${folder}): no manifest at ${_manifest}")
    endif()
    # The file names come from the manifest, so a changed manifest reconfigures.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_manifest}")

    file(READ "${_manifest}" _json)
    string(JSON _count LENGTH "${_json}" images)
    set(_dir "${KELO_ART_DIR}/${folder}")
    set(_outputs)
    set(_embedded)
    if (_count GREATER 0)
        math(EXPR _last "${_count} - 1")
        foreach (i RANGE ${_last})
            string(JSON _name GET "${_json}" images ${i} name)
            string(JSON _columns GET "${_json}" images ${i} columns)
            string(JSON _rows GET "${_json}" images ${i} rows)
            list(APPEND _outputs "${_dir}/${_name}.png" "${_dir}/${_name}@2x.png")
            math(EXPR _frames "${_columns} * ${_rows}")
            if (_frames GREATER 1)
                list(APPEND _outputs "${_dir}/${_name}.frames" "${_dir}/${_name}@2x.frames")
                list(APPEND _embedded "${_dir}/${_name}.frames" "${_dir}/${_name}@2x.frames")
            else()
                list(APPEND _embedded "${_dir}/${_name}.png" "${_dir}/${_name}@2x.png")
            endif()
        endforeach()
    endif()
    list(APPEND _outputs "${_dir}/art-manifest.json")
    list(APPEND _embedded "${_dir}/art-manifest.json")

    set(_target kelo_art_${folder})
    if (NOT TARGET ${_target})
        add_custom_command(
            OUTPUT ${_outputs}
            BYPRODUCTS "${KELO_ART_DIR}/${folder}-contact-sheet.png" "${KELO_ART_DIR}/${folder}-preview.png"
                       "${KELO_ART_DIR}/${folder}-preview@2x.png"
            COMMAND kelo_art --manifest "${_manifest}" --fonts "${KELO_FONT_DIR}" --out "${_dir}"
                    --contact-sheet "${KELO_ART_DIR}/${folder}-contact-sheet.png" --preview "${KELO_ART_DIR}/${folder}-preview.png"
            DEPENDS kelo_art "${_manifest}" ${KELO_FONT_FILES}
            COMMENT "Drawing the art of ${folder} (${_count} images at 1x and 2x)"
            VERBATIM)
        add_custom_target(${_target} ALL DEPENDS ${_outputs})
        # kelo_add_resources looks this up to wait for the drawing, also from other folders.
        foreach (f IN LISTS _outputs)
            set_property(GLOBAL PROPERTY "KELO_FILE_PRODUCER:${f}" ${_target})
        endforeach()
    endif()

    set(${outvar} ${_embedded} ${KELO_FONT_FILES} ${KELO_FALLBACK_FONT_FILES} PARENT_SCOPE)
endfunction()
