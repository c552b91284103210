if (KELO_SANITIZE STREQUAL "address")
    set(_kelo_san "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
elseif (KELO_SANITIZE STREQUAL "thread")
    set(_kelo_san "-fsanitize=thread -fno-omit-frame-pointer")
elseif (NOT KELO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KELO_SANITIZE must be empty, 'address' or 'thread'")
endif()

if (DEFINED _kelo_san)
    # -O1 keeps the stack traces readable and runs the sanitized tests several
    # times faster than -O0.
    string(APPEND _kelo_san " -O1")
    string(APPEND CMAKE_C_FLAGS " ${_kelo_san}")
    # Line tables are all the sanitizers' reports need; full debug information
    # made the sanitizer builds much slower to compile and link.
    set(CMAKE_C_FLAGS_DEBUG "-g1")
    set(CMAKE_CXX_FLAGS_DEBUG "-g1")
    string(APPEND CMAKE_CXX_FLAGS " ${_kelo_san}")
    foreach (kind EXE SHARED MODULE)
        string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${_kelo_san}")
    endforeach()
endif()
