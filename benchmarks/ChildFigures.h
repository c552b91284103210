#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Footprint figures: resident memory, and measurements run in a child process so that
// each starts from a clean heap and a process without shared data decoded yet.

/** This process's resident memory in megabytes (0 when it cannot be read). */
inline double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** The number of threads of this process (0 when it cannot be read). */
inline int threadCount()
{
    int threads = 0;
    if (auto* f = std::fopen ("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets (line, sizeof (line), f) != nullptr)
            if (std::sscanf (line, "Threads: %d", &threads) == 1)
                break;
        std::fclose (f);
    }
    return threads;
}

/** Runs make in a forked child with JUCE set up and this thread as its message thread,
    and returns the text it gives (a plug-in's description, say, for children that must not load the
    plug-in before they time it); empty when the child could not be started. */
inline std::string textFromChild (const std::function<std::string()>& make)
{
    int fds[2];
    if (pipe (fds) != 0)
        return {};

    const auto pid = fork();
    if (pid == 0)
    {
        close (fds[0]);
        std::string text;
        {
            juce::ScopedJuceInitialiser_GUI juce;
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            text = make();
        }
        for (size_t done = 0; done < text.size();)
        {
            const auto written = write (fds[1], text.data() + done, text.size() - done);
            if (written <= 0)
                break;
            done += (size_t) written;
        }
        _exit (0);
    }

    close (fds[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = read (fds[0], chunk, sizeof (chunk))) > 0;)
        text.append (chunk, (size_t) got);
    close (fds[0]);
    waitpid (pid, nullptr, 0);
    return text;
}

/** Runs measure in a forked child with JUCE set up and this thread as its message thread
    (so that parameter reactions act at once), and returns the count figures it gives;
    zeros for those a child that failed did not give. */
inline std::vector<double> measureInChild (size_t count, const std::function<std::vector<double>()>& measure)
{
    const auto bytes = textFromChild ([&]
                                      {
        auto figures = measure();
        figures.resize (count);
        return std::string (reinterpret_cast<const char*> (figures.data()), figures.size() * sizeof (double)); });
    std::vector<double> figures (count);
    std::memcpy (figures.data(), bytes.data(), std::min (bytes.size(), figures.size() * sizeof (double)));
    return figures;
}
