#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace zufx
{
/** Lines for standard output from threads that must never wait on it: a
    write to a pipe nobody reads blocks once the pipe is full, and the audio
    thread must not. A line is a fixed text and a number, kept in a ring and
    written by a thread of its own, in the order they were posted. */
class OutputLines
{
public:
    /** The process's writer, started on first use; it stops once nobody holds it. Not on the audio thread. */
    static std::shared_ptr<OutputLines> get();

    ~OutputLines();

    /** Any thread, without waiting or allocating: queues text followed by value ("%g")
        and a newline. text must outlive the writer (a literal). When the ring is
        full the line is dropped and false returned. */
    bool post (const char* text, double value) noexcept;

    /** Returns once every line posted before the call has been written. */
    void flush();

    static constexpr int capacity = 64;

private:
    OutputLines();
    void run();
    bool writeWaiting();

    struct Slot
    {
        std::atomic<std::uint32_t> sequence{0};
        const char* text = nullptr;
        double value = 0.0;
    };

    std::array<Slot, capacity> slots;
    std::atomic<std::uint32_t> posted{0};
    std::uint32_t written = 0; // the writer's own
    std::atomic<std::uint32_t> writtenCount{0};

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread writer;
};
} // namespace zufx
