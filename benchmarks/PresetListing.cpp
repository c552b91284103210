// What a large user preset folder costs Kelo Pro: the time to create the first
// instance in a fresh process and a second beside it, how long until the first
// instance's preset list holds every preset (the message thread running), and the
// process's CPU time over the next 4 s, while the folder watcher goes on rescanning;
// then the time to open the first instance's editor (its preset browser lists every
// preset) and for the lists and the open browser to take one more preset file.
//
//   bench_PresetListing [--counts 0,1000,10000,30000] [--runs <n>] [--limit <s>]
//
// Each case is a folder of that many user presets (written once, under the temporary
// folder, and kept for later runs), plus one case of no presets and a link in the
// preset folder to /usr, a large tree outside it. Every run is a child process of its
// own, so the first instance meets a bundle that has scanned nothing yet; a child
// that has not finished after --limit seconds (default 120) is stopped and shown as
// such. The medians of --runs runs (default 3) are printed.

#include "ChildFigures.h"
#include "plugin/PresetManager.h"
#include "products/pro/KeloProAudioProcessor.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
struct Case
{
    juce::String name;
    int numPresets;
    bool linkToUsr;
};

double milliseconds()
{
    return juce::Time::getMillisecondCounterHiRes();
}

double processCpuMilliseconds()
{
    timespec t{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

juce::File caseFolder (const Case& c)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("kelo-preset-listing")
        .getChildFile (c.name);
}

juce::File userPresetFolder (const Case& c)
{
    return caseFolder (c).getChildFile ("config/Vesk Audio/Kelo Pro/User Presets");
}

/** The case's folders, made once: the listing reads names only, so every preset holds
    the same small document. */
void prepare (const Case& c)
{
    const auto folder = userPresetFolder (c);
    caseFolder (c).getChildFile ("data").createDirectory();
    folder.createDirectory();

    const juce::String document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "<Kelo pluginName=\"Kelo Pro\" pluginVersion=\"66816\"/>\r\n";
    for (int i = 0; i < c.numPresets; ++i)
    {
        const auto file = folder.getChildFile ("Vocal " + juce::String (i + 1).paddedLeft ('0', 5) + ".Kelopr");
        if (!file.existsAsFile())
            file.replaceWithText (document);
    }

    if (c.linkToUsr)
        juce::File ("/usr").createSymbolicLink (folder.getChildFile ("usr-link"), true);
}

/** In a fresh child: first and second instance created (ms), the time from the first
    creation until the first instance lists every preset (ms; 0 when it never did),
    the entries listed, and the process's CPU time over the following 4 s (ms). */
std::vector<double> runOnce (const Case& c, int limitSeconds)
{
    return measureInChild (7, [&]
                           {
        alarm ((unsigned) limitSeconds);
        setenv ("XDG_CONFIG_HOME", caseFolder (c).getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_DIRS", caseFolder (c).getChildFile ("data").getFullPathName().toRawUTF8(), 1);

        const auto start = milliseconds();
        auto first = std::make_unique<KeloProAudioProcessor>();
        first->init();
        const auto firstDone = milliseconds();
        auto second = std::make_unique<KeloProAudioProcessor>();
        second->init();
        const auto secondDone = milliseconds();

        const auto wanted = c.numPresets + 1; // with Default
        auto listed = [&] { return first->presetManager->getPresets().size(); };
        auto listedBySecond = [&] { return second->presetManager->getPresets().size(); };
        while ((listed() < wanted || listedBySecond() < wanted)
               && milliseconds() - start < limitSeconds * 1000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        const auto listDone = milliseconds();
        const auto count = (double) listed();

        const auto cpuBefore = processCpuMilliseconds();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (4000);
        const auto idleCpu = processCpuMilliseconds() - cpuBefore;

        // The editor builds its preset list as it opens, and rebuilds it when a file appears.
        const auto editorStart = milliseconds();
        std::unique_ptr<juce::AudioProcessorEditor> editor (first->createEditor());
        const auto editorDone = milliseconds();
        const auto extra = userPresetFolder (c).getChildFile ("Extra.Kelopr");
        extra.replaceWithText ("<Kelo/>");
        const auto addStart = milliseconds();
        PresetDirectoryWatcher::getInstance()->fileChanged (extra);
        const auto addDone = milliseconds();
        extra.deleteFile();
        PresetDirectoryWatcher::getInstance()->fileChanged (extra);
        editor.reset();

        return std::vector<double> { firstDone - start, secondDone - firstDone,
                                     count >= (double) wanted ? listDone - start : 0.0, count, idleCpu,
                                     editorDone - editorStart, addDone - addStart }; });
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<int> counts{0, 1000, 10000, 30000};
    int runs = 3;
    int limit = 120;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String flag (argv[i]), value (argv[i + 1]);
        if (flag == "--counts")
        {
            counts.clear();
            for (const auto& n : juce::StringArray::fromTokens (value, ",", {}))
                counts.push_back (n.getIntValue());
        }
        else if (flag == "--runs")
            runs = juce::jmax (1, value.getIntValue());
        else if (flag == "--limit")
            limit = juce::jmax (1, value.getIntValue());
        else
        {
            std::printf ("usage: bench_PresetListing [--counts 0,1000,10000,30000] [--runs <n>] [--limit <s>]\n");
            return 2;
        }
    }

    std::vector<Case> cases;
    for (auto n : counts)
        cases.push_back ({"presets-" + juce::String (n), n, false});
    cases.push_back ({"link-to-usr", 0, true});

    std::printf ("Kelo Pro, medians of %d fresh processes (ms; list: from the first creation until its list holds every preset)\n", runs);
    std::printf ("%-22s %8s %8s %8s %8s %12s %8s %10s\n", "user presets", "first", "second", "list", "listed", "CPU in 4 s",
                 "editor", "one more");

    for (const auto& c : cases)
    {
        prepare (c);
        std::vector<std::vector<double>> figures (7);
        bool finished = true;

        for (int r = 0; r < runs && finished; ++r)
        {
            const auto f = runOnce (c, limit);
            finished = f[0] > 0.0;
            for (size_t k = 0; k < f.size(); ++k)
                figures[k].push_back (f[k]);
        }

        const auto label = c.linkToUsr ? juce::String ("0 + link to /usr") : juce::String (c.numPresets);
        if (!finished)
        {
            std::printf ("%-22s did not finish within %d s\n", label.toRawUTF8(), limit);
            continue;
        }
        const auto list = median (figures[2]);
        const auto listText = list > 0.0 ? juce::String (juce::roundToInt (list)) : juce::String ("never");
        std::printf ("%-22s %8.0f %8.0f %8s %8.0f %12.0f %8.0f %10.0f\n", label.toRawUTF8(), median (figures[0]), median (figures[1]),
                     listText.toRawUTF8(), median (figures[3]) - 1.0, median (figures[4]), median (figures[5]), median (figures[6]));
    }
    return 0;
}
