#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace kelotest
{
/** A copy of some bytes that ends right where an unreadable page begins, so that a
    reader going one byte past them faults at once, with or without a sanitizer. */
class GuardedBytes
{
public:
    explicit GuardedBytes (const void* data, size_t size)
        : length (size)
    {
        const auto page = (size_t) sysconf (_SC_PAGESIZE);
        const auto readable = (size + page - 1) / page * page + page; // at least one page, even for no bytes
        mapped = readable + page;
        base = static_cast<char*> (mmap (nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base == MAP_FAILED)
        {
            base = nullptr;
            return;
        }
        mprotect (base + readable, page, PROT_NONE);
        start = base + readable - size;
        if (size > 0)
            std::memcpy (start, data, size);
    }

    explicit GuardedBytes (const std::string& bytes)
        : GuardedBytes (bytes.data(), bytes.size())
    {
    }

    ~GuardedBytes()
    {
        if (base != nullptr)
            munmap (base, mapped);
    }

    GuardedBytes (const GuardedBytes&) = delete;
    GuardedBytes& operator= (const GuardedBytes&) = delete;

    const char* data() const noexcept { return start; }
    size_t size() const noexcept { return length; }
    int intSize() const noexcept { return (int) length; }

private:
    size_t length = 0, mapped = 0;
    char* base = nullptr;
    char* start = nullptr;
};

/** JUCE's binary XML around a text: "VC2!", the text's length, the text and a zero. */
inline std::string stateChunkOf (const std::string& text)
{
    std::string chunk = "VC2!";
    const auto length = (unsigned int) text.size();
    for (int i = 0; i < 4; ++i)
        chunk += (char) ((length >> (8 * i)) & 0xff);
    chunk += text;
    chunk += '\0';
    return chunk;
}
} // namespace kelotest
