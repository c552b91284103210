// lv2turtle <module.so> <bundle folder>: loads a Kelo LV2 module and has it write
// its manifest and plug-in turtle into the bundle, from the processor's own
// parameters.
#include <dlfcn.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: lv2turtle <module.so> <bundle folder>\n";
        return 2;
    }
    void* module = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        std::cerr << "lv2turtle: " << dlerror() << "\n";
        return 1;
    }
    using WriteTurtle = int (*) (const char*);
    auto* write = reinterpret_cast<WriteTurtle> (dlsym (module, "kelo_lv2_write_turtle"));
    if (write == nullptr)
    {
        std::cerr << "lv2turtle: " << argv[1] << " has no kelo_lv2_write_turtle\n";
        return 1;
    }
    const auto result = write (argv[2]);
    // The module's static objects (JUCE's) are torn down at exit, not by dlclose.
    return result;
}
