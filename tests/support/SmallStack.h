#pragma once

#include <pthread.h>

#include <functional>

namespace kelotest
{
/** The stack of a host thread that calls in with little room: 256 KiB. */
constexpr size_t hostThreadStackBytes = 256 * 1024;

/** Runs work on a thread of its own with the given stack and waits for it. False when
    the thread could not be started. */
inline bool runOnSmallStack (const std::function<void()>& work, size_t stackBytes = hostThreadStackBytes)
{
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, stackBytes);
    pthread_t thread;
    auto copy = work;
    const auto started = pthread_create (
                             &thread, &attributes, [] (void* w) -> void*
                             {
                                             (*static_cast<std::function<void()>*> (w))();
                                             return nullptr; },
                             &copy) == 0;
    pthread_attr_destroy (&attributes);
    if (started)
        pthread_join (thread, nullptr);
    return started;
}
} // namespace kelotest
