// The precompiled headers' own target compiles this and nothing else (cmake/KeloJuce.cmake).
