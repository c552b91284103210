if (KELO_SANITIZE STREQUAL "address")
    set(_kelo_san "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
elseif (KELO_SANITIZE STREQUAL "thread")
    set(_kelo_san "-fsanitize=thread -fno-omit-frame-pointer")
elseif (NOT KELO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KELO_SANITIZE must be empty, 'address' or 'thread'")
endif()

if (DEFINED _kelo_san)
    # -O0, as these trees have always run (JUCE's recommended flags used to append
    # "-g -O0" after these): -O1 compiled them a third slower for tests that already
    # fit their time. Line tables are all the sanitizers' reports need; full debug
    # information made the objects, the links and a cold build much slower.
    # cmake/KeloJuce.cmake leaves JUCE's recommended flags out of these trees.
    string(APPEND _kelo_san " -O0")
    string(APPEND CMAKE_C_FLAGS " ${_kelo_san}")
    set(CMAKE_C_FLAGS_DEBUG "-g1")
    set(CMAKE_CXX_FLAGS_DEBUG "-g1")
    string(APPEND CMAKE_CXX_FLAGS " ${_kelo_san}")
    foreach (kind EXE SHARED MODULE)
        string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${_kelo_san}")
    endforeach()

    # JUCE's desktop queries do not fork here (cmake/SanitizerNoFork.cpp, in kelo_juce). The
    # wrap goes on every link, programs and plug-in modules alike: as a target's option it
    # did not reach a plug-in module, whose shared code links the libraries privately. Every
    # link also takes the wrapper in (--undefined, ahead of the libraries): its call of the
    # original resolves only through --wrap, so a link with the one and not the other fails.
    set(_kelo_start "_ZN4juce12ChildProcess5startERKNS_6StringEi")
    foreach (kind EXE SHARED MODULE)
        string(APPEND CMAKE_${kind}_LINKER_FLAGS " -Wl,--wrap=${_kelo_start} -Wl,--undefined=__wrap_${_kelo_start}")
    endforeach()

    # And a link without either fails too: every link runs through cmake/check-sanitizer-wrap,
    # which fails it when the linked file holds JUCE's ChildProcess::start without the wrapper.
    foreach (lang C CXX)
        set(CMAKE_${lang}_LINKER_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/check-sanitizer-wrap")
    endforeach()
endif()

# The sanitizer trees' test programs are some 300 MB each: GNU ld spent a tenth of a cold
# build linking them. scripts/test links those trees with mold when it is there; the
# Release tree, whose bundles ship, keeps the default linker.
set(KELO_LINKER "" CACHE STRING "Linker passed as -fuse-ld= (for example mold); empty for the compiler's default")
if (KELO_LINKER)
    add_link_options("-fuse-ld=${KELO_LINKER}")
endif()
