/*
 * Carries lines from posting threads to one writer thread through a ring of slots, whose sequence
 * numbers say whether a slot is free or filled. A poster claims a ticket, fills its slot and
 * publishes it; the writer prints in ticket order and frees the slot for the next lap.
 */
#include "dsp/OutputLines.h"

#include <chrono>
#include <cstdio>

namespace zufx
{
std::shared_ptr<OutputLines> OutputLines::get()
{
    static std::mutex creation;
    static std::weak_ptr<OutputLines> current;
    const std::lock_guard<std::mutex> lock (creation);
    auto lines = current.lock();
    if (lines == nullptr)
    {
        // std::make_shared can't reach the private constructor.
        lines.reset (new OutputLines());
        current = lines;
    }
    return lines;
}

OutputLines::OutputLines()
{
    for (std::uint32_t i = 0; i < (std::uint32_t) capacity; ++i)
        slots[i].sequence.store (i, std::memory_order_relaxed);
    writer = std::thread ([this]
                          { run(); });
}

OutputLines::~OutputLines()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wake.notify_one();
    writer.join();
}

bool OutputLines::post (const char* text, double value) noexcept
{
    // A slot is free for ticket t when its sequence reads t; the writer hands
    // it back for t + capacity once written.
    auto ticket = posted.load (std::memory_order_relaxed);
    for (;;)
    {
        auto& slot = slots[ticket % capacity];
        const auto sequence = slot.sequence.load (std::memory_order_acquire);
        // Signed, so the comparison survives the counter's wrap. If ticket 0 is still unwritten,
        // its slot reads 1 and ticket 64 gets -63: full. A positive lead means another poster took
        // this ticket.
        const auto lead = (std::int32_t) (sequence - ticket);
        if (lead == 0)
        {
            if (posted.compare_exchange_weak (ticket, ticket + 1, std::memory_order_relaxed))
            {
                slot.text = text;
                slot.value = value;
                // Publishes text and value: the writer's acquire load that sees this number sees
                // them too.
                slot.sequence.store (ticket + 1, std::memory_order_release);
                return true;
            }
        }
        else if (lead < 0)
            return false; // full
        else
            ticket = posted.load (std::memory_order_relaxed);
    }
}

bool OutputLines::writeWaiting()
{
    bool any = false;
    for (;;)
    {
        auto& slot = slots[written % capacity];
        // A ticket claimed but not yet published stops the writer, even if later slots are filled,
        // which keeps the order.
        if (slot.sequence.load (std::memory_order_acquire) != written + 1)
            break;
        std::printf ("%s%g\n", slot.text, slot.value);
        // Only after printing, since a poster may overwrite the slot from here on.
        slot.sequence.store (written + capacity, std::memory_order_release);
        ++written;
        any = true;
    }
    if (any)
    {
        std::fflush (stdout);
        writtenCount.store (written, std::memory_order_release);
    }
    return any;
}

void OutputLines::run()
{
    // Posting wakes nobody (that could cost the poster); the writer looks every 50 ms.
    std::unique_lock<std::mutex> lock (mutex);
    while (!stopping)
    {
        wake.wait_for (lock, std::chrono::milliseconds (50));
        lock.unlock();
        writeWaiting();
        lock.lock();
    }
    lock.unlock();
    // Picks up lines posted since the last pass, before the destructor's join returns.
    writeWaiting();
}

void OutputLines::flush()
{
    const auto target = posted.load (std::memory_order_acquire);
    while ((std::int32_t) (writtenCount.load (std::memory_order_acquire) - target) < 0)
    {
        wake.notify_one();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
} // namespace zufx
