#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zufx
{
/** Click-free changes of a processing state that cannot move sample by sample
    (a filter cascade's coefficients, a delay's read position). Each change is a
    new state; older states keep running on the same input and fade linearly
    into the next newer one, and are dropped when their fade completes. Changes
    that arrive before the newest state was heard replace it, so a burst of
    changes between two blocks costs one fade.

    Every state lives in a pool made at construction: pushing, fading and
    dropping states never allocates, on any thread. When all slots are busy
    fading, the latest change waits in a spare slot and starts its fade as soon
    as an older fade completes.

    A State is default-constructible and provides what the owner uses of:
        void prepare (const juce::dsp::ProcessSpec&);
        void reset();
        void process (const float* const* in, float* const* out, int numChannels, int numSamples) noexcept;
        void processInPlace (float* const* io, int numChannels, int numSamples) noexcept;
        void processSample (float& left, float& right) noexcept;
    (process and processInPlace for block use, processSample for per-sample use.) */
template <typename State>
class StateCrossfader
{
public:
    /** Enough for a 10 ms fade with blocks of 32 samples at 48 kHz to start a
        new fade on every block. */
    static constexpr int defaultMaximumStates = 16;

    explicit StateCrossfader (int maximumStates = defaultMaximumStates)
        : capacity (std::max (2, maximumStates))
    {
        // capacity running states, one waiting change and one being configured
        pool.reserve ((size_t) capacity + 2);
        freeStates.reserve ((size_t) capacity + 2);
        for (int i = 0; i < capacity + 2; ++i)
        {
            pool.push_back (std::make_unique<State>());
            freeStates.push_back (pool.back().get());
        }
        states.reserve ((size_t) capacity);
        positions.reserve ((size_t) capacity);
    }

    //==============================================================================
    void prepare (const juce::dsp::ProcessSpec& newSpec)
    {
        const juce::ScopedLock sl (lock);
        spec = newSpec;
        prepared = true;
        updateIncrement();
        scratchInput.setSize ((int) std::max (1u, spec.numChannels), (int) spec.maximumBlockSize);
        scratchOutput.setSize ((int) std::max (1u, spec.numChannels), (int) spec.maximumBlockSize);

        promotePending (true);
        if (!states.empty())
            states.front()->prepare (spec);
        reset();
    }

    /** Seconds; 0 switches at the next sample. */
    void setCrossfadeTime (double seconds)
    {
        const juce::ScopedLock sl (lock);
        crossfadeTime = seconds;
        if (prepared)
            updateIncrement();
    }

    /** Takes a free state, lets configure (State&) set it up, prepares it when
        the cross-fader is prepared, and makes it the newest state. */
    template <typename Configure>
    void pushState (Configure&& configure)
    {
        const juce::ScopedLock sl (lock);
        auto* state = takeFreeState();
        configure (*state);
        if (prepared)
            state->prepare (spec);

        if (states.empty())
        {
            states.push_back (state);
        }
        else if (!heard)
        {
            release (states.front());
            states.front() = state;
        }
        else if ((int) states.size() < capacity)
        {
            insertNewest (state);
        }
        else
        {
            // Every slot is fading: the change waits, replacing an earlier waiting one.
            if (pending != nullptr)
                release (pending);
            pending = state;
            return;
        }

        heard = false;
    }

    /** Ends every fade at once and keeps the newest state, cleared. */
    void reset()
    {
        const juce::ScopedLock sl (lock);
        promotePending (true);
        while (states.size() > 1)
        {
            release (states.back());
            states.pop_back();
        }
        positions.clear();
        heard = false;
        if (!states.empty())
            states.front()->reset();
    }

    //==============================================================================
    /** Processes numSamples of the given channels in place. Blocks longer than
        the prepared size are handled by the newest state alone. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept
    {
        const juce::ScopedLock sl (lock);
        promotePending (false);

        if (states.empty())
        {
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::clear (channels[c], numSamples);
            return;
        }

        if (states.size() > 1 && (numSamples > scratchInput.getNumSamples() || numChannels > scratchInput.getNumChannels()))
            dropOlderStates();

        heard = true;

        if (states.size() == 1)
        {
            states.front()->processInPlace (channels, numChannels, numSamples);
            return;
        }

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::copy (scratchInput.getWritePointer (c), channels[c], numSamples);

        const auto* input = scratchInput.getArrayOfReadPointers();
        auto* newer = scratchOutput.getArrayOfWritePointers();
        const int numMixed = std::min (2, std::min (numChannels, scratchOutput.getNumChannels()));

        states.back()->process (input, channels, numChannels, numSamples);

        for (int i = (int) states.size() - 2; i >= 0; --i)
        {
            states[(size_t) i]->process (input, newer, numChannels, numSamples);

            auto& position = positions[(size_t) i];
            for (int j = 0; j < numSamples; ++j)
            {
                position += increment;
                if (position >= 1.0f)
                {
                    // The newer state takes over from this sample on.
                    for (int c = 0; c < numMixed; ++c)
                        juce::FloatVectorOperations::copy (channels[c] + j, newer[c] + j, numSamples - j);
                    removeOlder (i);
                    break;
                }

                for (int c = 0; c < numMixed; ++c)
                    channels[c][j] += position * (newer[c][j] - channels[c][j]);
            }
        }
    }

    /** One stereo sample in place. Takes no lock: the owner holds its own
        mutex around this, as it does around every push, reset and prepare. */
    void processSample (float& left, float& right) noexcept
    {
        promotePending (false);

        if (states.empty())
        {
            left = right = 0.0f;
            return;
        }

        heard = true;
        const float inL = left, inR = right;
        states.back()->processSample (left, right);

        for (int i = (int) states.size() - 2; i >= 0; --i)
        {
            float zL = inL, zR = inR;
            states[(size_t) i]->processSample (zL, zR);

            auto& position = positions[(size_t) i];
            position += increment;
            if (position >= 1.0f)
            {
                left = zL;
                right = zR;
                removeOlder (i);
            }
            else
            {
                left += position * (zL - left);
                right += position * (zR - right);
            }
        }
    }

    //==============================================================================
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    /** The newest state (the one being faded in), or nullptr; hold getLock(). */
    State* getNewestState() const noexcept
    {
        if (pending != nullptr)
            return pending;
        return states.empty() ? nullptr : states.front();
    }

    /** Running states, newest first, not counting a change that waits for a slot. */
    int getNumStates() const noexcept { return (int) states.size(); }
    bool hasWaitingChange() const noexcept { return pending != nullptr; }
    float getFadePosition (int index) const noexcept { return positions[(size_t) index]; }
    double getCrossfadeTime() const noexcept { return crossfadeTime; }
    int getMaximumStates() const noexcept { return capacity; }
    bool isPrepared() const noexcept { return prepared; }

private:
    void updateIncrement() noexcept
    {
        increment = (float) (1.0 / (crossfadeTime * spec.sampleRate));
    }

    State* takeFreeState() noexcept
    {
        // The pool holds capacity + 2 states and at most capacity + 1 are in use.
        jassert (!freeStates.empty());
        auto* state = freeStates.back();
        freeStates.pop_back();
        return state;
    }

    void release (State* state) noexcept { freeStates.push_back (state); }

    void insertNewest (State* state) noexcept
    {
        states.insert (states.begin(), state);
        positions.insert (positions.begin(), 0.0f);
    }

    /** A waiting change starts its fade once a slot is free; on prepare and
        reset it simply becomes the newest state. */
    void promotePending (bool replaceNewest) noexcept
    {
        if (pending == nullptr)
            return;

        if (replaceNewest || states.empty())
        {
            if (!states.empty())
            {
                release (states.front());
                states.front() = pending;
            }
            else
            {
                states.push_back (pending);
            }
        }
        else if ((int) states.size() < capacity)
        {
            insertNewest (pending);
        }
        else
        {
            return;
        }

        pending = nullptr;
        heard = false;
    }

    /** Drops the state older than index i, whose fade into state i completed. */
    void removeOlder (int i) noexcept
    {
        release (states[(size_t) i + 1]);
        states.erase (states.begin() + i + 1);
        positions.erase (positions.begin() + i);
    }

    void dropOlderStates() noexcept
    {
        while (states.size() > 1)
        {
            release (states.back());
            states.pop_back();
        }
        positions.clear();
    }

    juce::CriticalSection lock;
    bool prepared = false;
    juce::dsp::ProcessSpec spec{44100.0, 0, 2};
    double crossfadeTime = 0.01;
    float increment = 0.0f;
    const int capacity;
    std::vector<std::unique_ptr<State>> pool;
    std::vector<State*> freeStates;
    std::vector<State*> states;   // newest first
    std::vector<float> positions; // positions[i]: fade from states[i + 1] into states[i]
    State* pending = nullptr;
    bool heard = false;
    juce::AudioBuffer<float> scratchInput, scratchOutput;

    JUCE_DECLARE_NON_COPYABLE (StateCrossfader)
};
} // namespace zufx
