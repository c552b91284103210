# Single-module deliverables (Kelo Space, Tone, SFX, Comp, DS): a product folder
# becomes a plug-in with one call, so that a product is mostly data.
#
# Usage, in products/<folder>/CMakeLists.txt:
#
#   kelo_add_single_module(KeloSpace
#       PRODUCT_NAME "Kelo Space"     the deliverable's name (getName, bundle, settings folder)
#       PLUGIN_CODE Kspc              four characters; the maker is "Vesk Audio", code "Kelo"
#       [VST3_CATEGORIES Fx ...]      default "Fx"
#       [FORMATS VST3 Standalone]     default; AU is added on macOS unless NO_AU, AAX on macOS
#                                     when KELO_AAX_SDK_PATH is set (see kelo_deliverable_formats)
#       [NO_AU]
#       [AU_EXPORT_PREFIX Kelo_Tone]  the Audio Unit's factory prefix and main type, where the
#       [AU_MAIN_TYPE kAudioUnitType_Effect]  product fixes them (JUCE's defaults otherwise)
#       [LIBRARY kelo_space]          the product's code as a static library, so that tests link
#                                     it; default "kelo_" + the name after "Kelo", lower case
#       [SOURCES a.cpp ...]           default: every .cpp/.h of the folder except the entry
#       [ENTRY KeloSpaceEntry.cpp]    the createPluginFilter file; default: the folder's *Entry.cpp
#       [LINKS kelo_convolution ...]  further libraries of the product
#       [RESOURCE_DIR dir]            default resources/<folder name>: presets/*.xml and images/*.png
#                                     in it are embedded; with resources/<folder>/art/manifest.json
#                                     and cmake/KeloArt.cmake included, kelo_art_files(<folder>)
#                                     adds the drawn images, their manifest and the fonts
#       [RESOURCES file ...]          further files to embed
#       [IMPULSE_RESPONSES]           embed the reverb's fourteen generated impulse responses
#       [NO_FONTS]                    leave out the interface fonts and their fallbacks
#       [LV2_SLUG kelo-space]         the LV2 URI's last part (urn:vesk-audio:<slug>), fixed for good
#       [LV2_CLASS ReverbPlugin])     the LV2 plug-in class
#
# It makes: LIBRARY (the product code, on kelo_individual; the product's processor says
# which of the base's stages it has),
# LIBRARY_resources (the resource table, kelo_add_resources; LIBRARY brings it along)
# and the juce_add_plugin target with its format targets (KeloSpace_VST3, ...). A test
# executable links LIBRARY alone (linking LIBRARY_resources again is an error). The shared libraries compile once for every
# deliverable, JUCE's VST3 and Standalone wrappers included (products/wrappers); a
# deliverable compiles only its own sources and its identity.

set(KELO_MANUFACTURER_NAME "Vesk Audio" CACHE INTERNAL "")
set(KELO_MANUFACTURER_CODE "Kelo" CACHE INTERNAL "")

# kelo_deliverable_formats(<out var> <format>... [NO_AU])
# The formats given plus those of the platform: AU on macOS (unless NO_AU), and
# AAX on macOS when an SDK path is given. Sets the SDK path once for the build.
function(kelo_deliverable_formats out)
    cmake_parse_arguments(ARG "NO_AU" "" "" ${ARGN})
    set(_formats ${ARG_UNPARSED_ARGUMENTS})
    if (APPLE)
        if (NOT ARG_NO_AU)
            list(APPEND _formats AU)
        endif()
        if (KELO_AAX_SDK_PATH)
            if (NOT TARGET juce_aax_sdk)
                juce_set_aax_sdk_path("${KELO_AAX_SDK_PATH}")
            endif()
            list(APPEND _formats AAX)
        endif()
    endif()
    list(REMOVE_DUPLICATES _formats)
    set(${out} ${_formats} PARENT_SCOPE)
endfunction()

# The five interface fonts every deliverable embeds, with their two fallbacks.
function(kelo_interface_font_files out)
    if (DEFINED KELO_FONT_DIR)
        set(_dir "${KELO_FONT_DIR}")
    elseif (DEFINED KELO_PRO_FONT_DIR)
        set(_dir "${KELO_PRO_FONT_DIR}")
    else()
        set(_dir "/usr/share/fonts/opentype/inter")
    endif()
    set(_fonts)
    foreach (_style IN ITEMS Bold Medium MediumItalic Regular SemiBold)
        list(APPEND _fonts "${_dir}/Inter-${_style}.otf")
    endforeach()
    # and the fallback fonts for what they lack (see cmake/KeloArt.cmake)
    if (DEFINED KELO_FALLBACK_FONT_DIR)
        set(_fallback_dir "${KELO_FALLBACK_FONT_DIR}")
    else()
        set(_fallback_dir "/usr/share/fonts/truetype/dejavu")
    endif()
    list(APPEND _fonts "${_fallback_dir}/DejaVuSans.ttf" "${_fallback_dir}/DejaVuSans-Bold.ttf")
    set(${out} ${_fonts} PARENT_SCOPE)
endfunction()

function(kelo_add_single_module target)
    cmake_parse_arguments(ARG "NO_AU;IMPULSE_RESPONSES;NO_FONTS"
        "PRODUCT_NAME;PLUGIN_CODE;LIBRARY;ENTRY;RESOURCE_DIR;AU_EXPORT_PREFIX;AU_MAIN_TYPE;LV2_SLUG;LV2_CLASS"
        "VST3_CATEGORIES;FORMATS;SOURCES;LINKS;RESOURCES" ${ARGN})

    if (NOT ARG_PRODUCT_NAME OR NOT ARG_PLUGIN_CODE)
        message(FATAL_ERROR "kelo_add_single_module(${target}): PRODUCT_NAME and PLUGIN_CODE are required")
    endif()
    string(LENGTH "${ARG_PLUGIN_CODE}" _code_length)
    if (NOT _code_length EQUAL 4)
        message(FATAL_ERROR "kelo_add_single_module(${target}): PLUGIN_CODE must have four characters")
    endif()

    if (NOT ARG_LIBRARY)
        string(REGEX REPLACE "^Kelo" "" _short "${target}")
        string(TOLOWER "${_short}" _short)
        set(ARG_LIBRARY "kelo_${_short}")
    endif()
    set(_resources "${ARG_LIBRARY}_resources")

    # The product's code: every source of the folder but the entry, unless listed.
    if (NOT ARG_ENTRY)
        file(GLOB ARG_ENTRY CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Entry.cpp")
        list(LENGTH ARG_ENTRY _entries)
        if (NOT _entries EQUAL 1)
            message(FATAL_ERROR "kelo_add_single_module(${target}): give ENTRY (found ${_entries} *Entry.cpp files)")
        endif()
    endif()
    get_filename_component(ARG_ENTRY "${ARG_ENTRY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if (NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
        list(REMOVE_ITEM ARG_SOURCES "${ARG_ENTRY}")
    endif()

    set(_base kelo_individual)
    add_library(${ARG_LIBRARY} STATIC ${ARG_SOURCES})
    target_include_directories(${ARG_LIBRARY} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_LIBRARY} PUBLIC ${_base} ${ARG_LINKS})
    kelo_warnings(${ARG_LIBRARY})
    kelo_unity_build(${ARG_LIBRARY})

    # The resource table: presets, images, art, fonts, impulse responses.
    if (NOT ARG_RESOURCE_DIR)
        get_filename_component(_folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
        set(ARG_RESOURCE_DIR "${PROJECT_SOURCE_DIR}/resources/${_folder}")
    endif()
    get_filename_component(ARG_RESOURCE_DIR "${ARG_RESOURCE_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(GLOB _embedded CONFIGURE_DEPENDS "${ARG_RESOURCE_DIR}/presets/*.xml" "${ARG_RESOURCE_DIR}/images/*.png")
    foreach (f IN LISTS ARG_RESOURCES)
        get_filename_component(_abs "${f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND _embedded "${_abs}")
    endforeach()

    # The drawn art (cmake/KeloArt.cmake): the PNGs, "art-manifest.json" and the
    # five fonts, for a deliverable folder under resources/ with an art manifest.
    set(_art_gives_fonts FALSE)
    get_filename_component(_resource_folder "${ARG_RESOURCE_DIR}" NAME)
    get_filename_component(_resource_parent "${ARG_RESOURCE_DIR}" DIRECTORY)
    if (COMMAND kelo_art_files AND _resource_parent STREQUAL "${PROJECT_SOURCE_DIR}/resources"
        AND EXISTS "${ARG_RESOURCE_DIR}/art/manifest.json")
        kelo_art_files(${_resource_folder} _art_files)
        list(APPEND _embedded ${_art_files})
        set(_art_gives_fonts TRUE)
    endif()
    if (NOT ARG_NO_FONTS AND NOT _art_gives_fonts)
        kelo_interface_font_files(_fonts)
        list(APPEND _embedded ${_fonts})
    endif()
    if (ARG_IMPULSE_RESPONSES)
        list(APPEND _embedded ${KELO_IMPULSE_RESPONSE_FILES})
    endif()

    kelo_add_resources(${_resources} DELIVERABLE "${ARG_PRODUCT_NAME}" FILES ${_embedded})
    if (ARG_IMPULSE_RESPONSES)
        kelo_use_impulse_responses(${_resources})
    endif()
    # The plug-in base calls the table without defining it, and the linker meets
    # the table before the base: whole, it needs no reference of its own to be kept.
    target_link_libraries(${ARG_LIBRARY} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_resources}>")

    if (NOT KELO_BUILD_PLUGINS)
        return()
    endif()

    if (NOT ARG_FORMATS)
        set(ARG_FORMATS VST3 Standalone)
    endif()
    if (ARG_NO_AU)
        kelo_deliverable_formats(_formats ${ARG_FORMATS} NO_AU)
    else()
        kelo_deliverable_formats(_formats ${ARG_FORMATS})
    endif()
    if (NOT ARG_VST3_CATEGORIES)
        set(ARG_VST3_CATEGORIES Fx)
    endif()

    set(_au_options)
    if (ARG_AU_EXPORT_PREFIX)
        list(APPEND _au_options AU_EXPORT_PREFIX ${ARG_AU_EXPORT_PREFIX})
    endif()
    if (ARG_AU_MAIN_TYPE)
        list(APPEND _au_options AU_MAIN_TYPE ${ARG_AU_MAIN_TYPE})
    endif()

    juce_add_plugin(${target}
        ${_au_options}
        PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        COMPANY_NAME "${KELO_MANUFACTURER_NAME}"
        PLUGIN_MANUFACTURER_CODE ${KELO_MANUFACTURER_CODE}
        PLUGIN_CODE ${ARG_PLUGIN_CODE}
        VERSION ${PROJECT_VERSION}
        FORMATS ${_formats}
        VST3_CATEGORIES ${ARG_VST3_CATEGORIES}
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE)
    target_sources(${target} PRIVATE "${ARG_ENTRY}")
    target_link_libraries(${target} PRIVATE ${ARG_LIBRARY})
    kelo_warnings(${target})

    kelo_install_vst3(${target})
    if (ARG_LV2_SLUG)
        kelo_add_lv2(${target} SLUG ${ARG_LV2_SLUG} CLASS "${ARG_LV2_CLASS}" ENTRY "${ARG_ENTRY}" LINKS ${ARG_LIBRARY})
    endif()
endfunction()
