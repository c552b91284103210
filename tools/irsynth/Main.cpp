// irsynth: writes the reverb's impulse responses into a folder at build time.
//   irsynth <output folder> <file name>...
// Every file name must be one of the tool's characters; the output is the
// same on every run and every machine.

#include "ImpulseResponseSynth.h"
#include "ReverbCharacter.h"
#include "WavWriter.h"

#include <cstdio>
#include <exception>
#include <string>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: irsynth <output folder> <file name>...\n");
        return 2;
    }

    const std::string folder = argv[1];
    try
    {
        for (int i = 2; i < argc; ++i)
        {
            const auto* character = irsynth::findReverbCharacter (argv[i]);
            if (character == nullptr)
            {
                std::fprintf (stderr, "irsynth: no impulse response is known by the name '%s'\n", argv[i]);
                return 1;
            }

            const auto response = irsynth::ImpulseResponseSynth (*character).render();
            irsynth::WavWriter::writeStereo24 (folder + "/" + character->fileName, response.left,
                                               response.right, character->sampleRate);
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "irsynth: %s\n", e.what());
        return 1;
    }
    return 0;
}
