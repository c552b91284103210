#include "dsp/DeveloperLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zufx
{
bool DeveloperLog::isOn() noexcept
{
    static const bool on = []
    {
        const char* value = std::getenv ("KELO_LOG");
        return value != nullptr && *value != '\0' && std::strcmp (value, "0") != 0;
    }();
    return on;
}

void DeveloperLog::line (const juce::String& text)
{
    if (!isOn())
        return;
    // One write, so that lines from several threads do not interleave.
    const auto bytes = (text + "\n").toStdString();
    std::fwrite (bytes.data(), 1, bytes.size(), stderr);
}
} // namespace zufx
