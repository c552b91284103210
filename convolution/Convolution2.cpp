#include "convolution/Convolution2.h"

#include "convolution/ConvolutionEngine.h"
#include "convolution/ImpulseResponseTable.h"
#include "dsp/CallAsyncSafe.h"
#include "dsp/Numeric.h"
#include "dsp/ParameterBuilders.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace zufx
{
namespace
{
/** The decay factor as short as it prints: "0.3", "0.667", "1", "1.25". */
juce::String factorText (double factor)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", factor);
    return text;
}

std::vector<double> pairsOf (const ImpulseResponseTable::Row& row)
{
    return {row.factorRatePairs.begin(), row.factorRatePairs.end()};
}

struct LevelOrder
{
    static int compareElements (const Convolution2::IRLevel* a, const Convolution2::IRLevel* b) noexcept
    {
        return a->decayFactor < b->decayFactor ? -1 : (b->decayFactor < a->decayFactor ? 1 : 0);
    }
};

/** Hosts in which the engine re-partitions its response's head when the host's
    block size changes; a response shared with other instances must never be. */
bool hostRepartitionsResponses()
{
    const juce::PluginHostType host;
    return host.isLogic() || host.isGarageBand();
}

/** A buffer that refers to the first numSamples of two channels of storage. */
juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& storage, int numSamples) noexcept
{
    return juce::AudioBuffer<float> (storage.getArrayOfWritePointers(), 2, numSamples);
}
} // namespace

//==============================================================================
namespace
{
std::vector<ImpulseResponseLibrary::Variant> wantedVariants (const Convolution2::IRInfo& info)
{
    std::vector<ImpulseResponseLibrary::Variant> wanted;
    for (auto* level : info.levels)
        wanted.emplace_back (level->decayFactor, level->envelopeRate);
    return wanted;
}
} // namespace

Convolution2::IRInfo::IRInfo (const juce::String& resource, const juce::String& file, double decay,
                              const std::vector<double>& factorRatePairs)
    : resourceName (resource)
    , fileName (file)
    , baseDecayTime (decay)
{
    for (size_t i = 0; i + 1 < factorRatePairs.size(); i += 2)
        levels.add (new IRLevel (factorRatePairs[i], factorRatePairs[i + 1]));
    levels.add (new IRLevel (1.0, 0.0));

    LevelOrder order;
    levels.sort (order, true);
}

bool Convolution2::IRInfo::load (ImpulseResponseLibrary::ResourceLookup resourceLookup)
{
    const std::lock_guard<std::mutex> guard (loadLock);
    lookup = resourceLookup;
    if (!setVariants (ImpulseResponseLibrary::getVariants (resourceName, wantedVariants (*this), lookup)))
        return false;
    numFrames = variants->numFrames;
    fileSampleRate = variants->sampleRate;
    return true;
}

bool Convolution2::IRInfo::probe (ImpulseResponseLibrary::ResourceLookup resourceLookup)
{
    const std::lock_guard<std::mutex> guard (loadLock);
    lookup = resourceLookup;
    return ImpulseResponseLibrary::probe (resourceName, lookup, numFrames, fileSampleRate);
}

std::shared_ptr<const ImpulseResponseLibrary::Variants> Convolution2::IRInfo::ensureLoaded() const
{
    const std::lock_guard<std::mutex> guard (loadLock);
    if (variants == nullptr) // the variants themselves are made as they are prepared
        setVariants (ImpulseResponseLibrary::getVariants (resourceName, wantedVariants (*this), lookup, false));
    return variants;
}

// The load lock is held.
bool Convolution2::IRInfo::setVariants (std::shared_ptr<const ImpulseResponseLibrary::Variants> decoded) const
{
    if (decoded == nullptr)
        return false;

    variants = std::move (decoded);
    for (int i = 0; i < levels.size(); ++i)
        levels[i]->response = ImpulseResponseLibrary::findVariant (*variants, i);
    return true;
}

std::unique_ptr<Convolution2::IRInfo> Convolution2::makeIRInfo (const juce::String& resourceName, const juce::String& fileName,
                                                                double baseDecayTime, const std::vector<double>& factorRatePairs)
{
    return std::make_unique<IRInfo> (resourceName, fileName, baseDecayTime, factorRatePairs);
}

//==============================================================================
Convolution2::Convolution2 (const juce::StringArray& impulseResponseNames,
                            ImpulseResponseLibrary::ResourceLookup resourceLookup)
    : Processor (1, 1)
    , shareResponses (!hostRepartitionsResponses())
{
    kelo::createWeakReferenceHolder (this);

    // The engines read the reverb's one input history rather than each keeping its own.
    for (auto& engine : engines)
    {
        engine = std::make_unique<zuconv::ConvolutionEngine>();
        engine->shareInputHistory (&inputHistory, &windowSpectra);
    }
    for (auto& gain : levelGains)
        gain.store (0.0f);

    for (const auto& name : impulseResponseNames)
    {
        const auto* row = ImpulseResponseTable::find (name);
        if (row == nullptr)
            continue;

        // Only the header now: a recording is decoded once its row is chosen.
        auto info = makeIRInfo (row->resourceName, row->fileName, row->baseDecayTime, pairsOf (*row));
        if (info->probe (resourceLookup))
            irInfos.add (info.release());
    }

    if (irInfos.isEmpty())
    {
        // Nothing to play; the enable parameters still get the table's factors.
        const auto& first = ImpulseResponseTable::getRows().front();
        createParameters (*makeIRInfo (first.resourceName, first.fileName, first.baseDecayTime, pairsOf (first)));
    }
    else
    {
        createParameters (*irInfos.getFirst());
        irInfos.getFirst()->ensureLoaded(); // the choice a new instance starts with
    }

    for (auto* parameter : getParameters())
        parameter->addListener (this);
}

Convolution2::~Convolution2()
{
    masterReference.clear();
    for (auto* parameter : getParameters())
        parameter->removeListener (this);

    // The engines' workers may still read the history: it goes after them.
    for (auto i = engines.size(); i-- > 0;)
    {
        engines[i].reset();
        spareEngines[i].reset();
    }
    inputHistory.setSize (0, 0);
    for (auto& response : engineResponses)
        response.reset();
    for (auto& response : pendingResponses)
        response.reset();
    staged = {};
    replaced.clear();
    currentIR = nullptr;
    irInfos.clear();
}

void Convolution2::createParameters (const IRInfo& levelSource)
{
    juce::StringArray choices;
    for (auto* info : irInfos)
        choices.add (info->resourceName);
    if (choices.isEmpty())
        choices.add ({});

    auto choice = std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{impulseResponseId, 1}, "Impulse Response", choices, 0);
    impulseResponse = choice.get();
    addParameter (choice.release());

    auto decay = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{decayTimeId, 1}, "Decay Time", juce::NormalisableRange<float> (0.3f, 1.5f), 1.0f,
        makeAttributes ("%", percentToIntegerText, percentFromText));
    decayTime = decay.get();
    addParameter (decay.release());

    auto calculated = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{decayTimeCalculatedId, 1}, "Calculated T60 Time", juce::NormalisableRange<float> (0.0f, 100.0f), 5.0f,
        makeAttributes ("s", textTwoDecimals).withCategory (juce::AudioProcessorParameter::otherMeter));
    decayTimeCalculated = calculated.get();
    addParameter (calculated.release());

    auto display = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{decayTimeDisplayId, 1}, "Decay Time Display", juce::NormalisableRange<float> (0.0f, 10.0f), 5.0f,
        makeAttributes ("s", textOneDecimal).withCategory (juce::AudioProcessorParameter::otherMeter));
    decayTimeDisplay = display.get();
    addParameter (display.release());

    for (int i = 0; i < numLevels; ++i)
    {
        const auto factor = i < levelSource.levels.size() ? levelSource.levels[i]->decayFactor : 1.0;
        auto enable = std::make_unique<juce::AudioParameterBool> (juce::ParameterID{levelEnableId (i), 1},
                                                                  "Enable IR level " + factorText (factor), true);
        irLevelEnable[(size_t) i] = enable.get();
        addParameter (enable.release());
    }
}

//==============================================================================
unsigned int Convolution2::enabledLevelsOfParameters() const noexcept
{
    unsigned int mask = 0;
    for (size_t i = 0; i < irLevelEnable.size(); ++i)
        if (static_cast<juce::AudioProcessorParameter*> (irLevelEnable[i])->getValue() >= 0.5f)
            mask |= 1u << i;
    return mask;
}

Convolution2::IRInfo* Convolution2::chooseRow() const noexcept
{
    if (irInfos.isEmpty())
        return nullptr;
    const auto index = juce::jlimit (0, irInfos.size() - 1, juce::roundToInt (impulseResponse->getIndex()));
    return irInfos[index];
}

Convolution2::ResponseSet Convolution2::prepareResponsesOf (const IRInfo& row, int forBlockSize, double forSampleRate,
                                                            const Weights* playedOnly)
{
    // Prepared by the library (or found there ready), so the engine's own
    // preparation of it at the same settings does nothing.
    ResponseSet responses;
    const auto variants = row.ensureLoaded(); // none when it cannot be decoded: the engines stay silent
    for (size_t j = 0; j < responses.size() && variants != nullptr; ++j)
        if (playedOnly == nullptr || (*playedOnly)[j] > 0.0)
            responses[j] = ImpulseResponseLibrary::getPrepared (row.resourceName, variants, (int) j, forBlockSize,
                                                                forSampleRate, shareResponses);
    if (onResponsesPrepared != nullptr)
        onResponsesPrepared (row);
    return responses;
}

void Convolution2::prepareImpulseResponse (int choiceIndex)
{
    if (!juce::isPositiveAndBelow (choiceIndex, irInfos.size()))
        return;

    const auto* row = irInfos[choiceIndex];
    int forBlockSize = 0;
    double forSampleRate = 0.0;
    std::vector<std::shared_ptr<ImpulseResponseLibrary::Prepared>> toFree;
    {
        const std::lock_guard<std::mutex> guard (stagingLock);
        if (!enginesPrepared || (staged.row == row && staged.blockSize == blockSize && staged.sampleRate == sampleRate))
            return;
        // Before making more: less memory at the peak.
        releaseIdleEnginesUnderStagingLock();
        toFree.swap (replaced);
        forBlockSize = blockSize;
        forSampleRate = sampleRate;
    }
    toFree.clear();

    auto responses = prepareResponsesOf (*row, forBlockSize, forSampleRate);

    const std::lock_guard<std::mutex> guard (stagingLock);
    if (enginesPrepared && forBlockSize == blockSize && forSampleRate == sampleRate)
    {
        retireStaged();
        staged = {row, forBlockSize, forSampleRate, std::move (responses)};
    }
}

void Convolution2::releaseReplacedResponses()
{
    std::vector<std::shared_ptr<ImpulseResponseLibrary::Prepared>> toFree;
    const std::lock_guard<std::mutex> guard (stagingLock);
    releaseIdleEnginesUnderStagingLock();
    toFree.swap (replaced); // freed after the guard
    releasePosted = false;
}

void Convolution2::beginResponseChange (int choiceIndex, unsigned int levelsThatMayPlay)
{
    if (juce::isPositiveAndBelow (choiceIndex, irInfos.size()))
    {
        prepareImpulseResponse (choiceIndex);
        readyEnginesFor (*irInfos[choiceIndex], levelsThatMayPlay);
    }
    ++responseChangeDepth;
}

void Convolution2::readyEnginesFor (const IRInfo& row, unsigned int levelsThatMayPlay)
{
    // The engines that play now most likely play on with the new response, and
    // those the change announces may start: what they need is made now, before
    // the caller's lock, so that under it they only swap.
    ResponseSet responses;
    {
        const std::lock_guard<std::mutex> guard (stagingLock);
        if (staged.row != &row || staged.blockSize != blockSize || staged.sampleRate != sampleRate)
            return;
        responses = staged.responses;
    }
    for (size_t k = 0; k < engines.size(); ++k)
        if (levelGains[k].load() > 0.0f || (levelsThatMayPlay & (1u << k)) != 0)
            readyEngine (k, responses[k]);
}

void Convolution2::readyEngine (size_t k, const std::shared_ptr<ImpulseResponseLibrary::Prepared>& response)
{
    // The engine's spare gets the response, prepared and started from
    // silence, as the engine itself would restart with it. Nobody else
    // touches a spare, so this holds no lock the audio thread takes.
    if (response == nullptr || engineReadiedFor[k] == response.get())
        return;

    // The audio thread swaps a readied spare in under both locks and asks
    // whether there is one under the reverb's alone, so the slot is filled under
    // both (a pointer's move); the new engine is made outside them.
    int forBlockSize = 0;
    double forSampleRate = 0.0;
    zuconv::ConvolutionEngine* spare = nullptr;
    std::unique_ptr<zuconv::ConvolutionEngine> made;
    for (;;)
    {
        {
            const juce::ScopedLock sl (mutex);
            const std::lock_guard<std::mutex> guard (stagingLock);
            if (!enginesPrepared)
                return;
            engineReadiedFor[k] = nullptr;
            forBlockSize = blockSize;
            forSampleRate = sampleRate;
            if (spareEngines[k] == nullptr && made != nullptr)
                spareEngines[k] = std::move (made);
            spare = spareEngines[k].get();
        }
        if (spare != nullptr)
            break;
        made = std::make_unique<zuconv::ConvolutionEngine>();
        made->shareInputHistory (&inputHistory, &windowSpectra);
    }

    // Released, it reads no history; while it is made ready, a reset on the
    // audio thread (after a stall) leaves it be rather than wait for it.
    spare->releaseResponse();
    while (spareBusy[k].exchange (true, std::memory_order_acquire))
        std::this_thread::yield();
    spare->prepare (forBlockSize, forSampleRate);
    spare->setImpulseResponse (&response->getResponse(), 1.0f);
    spareBusy[k].store (false, std::memory_order_release);

    const std::lock_guard<std::mutex> guard (stagingLock);
    if (forBlockSize == blockSize && forSampleRate == sampleRate)
        engineReadiedFor[k] = response.get();
    spareToRelease[k] = true;
}

// Under stagingLock. A spare may have been made ready with a staged variant:
// they go with the replaced ones, freed once the spares have let go.
void Convolution2::retireStaged()
{
    for (auto& unused : staged.responses)
        if (unused != nullptr)
            replaced.push_back (std::move (unused));
    staged = {};
}

// Under mutex: the response the engine is to play, a loaded one waiting first.
const std::shared_ptr<ImpulseResponseLibrary::Prepared>& Convolution2::targetResponse (size_t k) const noexcept
{
    return enginePending[k] ? pendingResponses[k] : engineResponses[k];
}

// Under mutex: whether the engine can take its weight with no more than a swap.
bool Convolution2::engineReady (size_t k) const noexcept
{
    if (engineArmed[k] && !enginePending[k])
        return true;
    const auto& target = targetResponse (k);
    return target == nullptr || (spareEngines[k] != nullptr && engineReadiedFor[k] == target.get());
}

void Convolution2::endResponseChange()
{
    if (--responseChangeDepth > 0)
        return;
    settleChange (true);
}

void Convolution2::prepareMissingResponses()
{
    // Responses made only for the engines that played (see reset) are
    // completed here, before the reverb's lock, as weights move to others.
    // Taken from the staged set where a change made one for the row.
    const IRInfo* row = nullptr;
    std::array<bool, numLevels> missing{};
    ResponseSet responses;
    int forBlockSize = 0;
    double forSampleRate = 0.0;
    {
        const juce::ScopedLock sl (mutex);
        row = currentIR.load();
        if (row == nullptr)
            return;
        const auto weights = weightsOf (*row);

        const std::lock_guard<std::mutex> guard (stagingLock);
        if (!enginesPrepared)
            return;
        bool any = false;
        for (size_t k = 0; k < engines.size(); ++k)
        {
            missing[k] = weights[k] > 0.0 && targetResponse (k) == nullptr;
            any = any || missing[k];
        }
        if (!any)
            return;
        if (staged.row == row && staged.blockSize == blockSize && staged.sampleRate == sampleRate)
            responses = staged.responses;
        forBlockSize = blockSize;
        forSampleRate = sampleRate;
    }

    bool prepared = false;
    for (size_t k = 0; k < engines.size(); ++k)
    {
        if (!missing[k] || responses[k] != nullptr)
            continue;
        if (const auto variants = row->ensureLoaded())
            responses[k] = ImpulseResponseLibrary::getPrepared (row->resourceName, variants, (int) k, forBlockSize,
                                                                forSampleRate, shareResponses);
        prepared = true;
    }
    if (prepared && onResponsesPrepared != nullptr)
        onResponsesPrepared (*row);

    // Handed over as loaded ones, so the engine that takes one restarts with it.
    const juce::ScopedLock sl (mutex);
    const std::lock_guard<std::mutex> guard (stagingLock);
    if (currentIR.load() != row || !enginesPrepared || forBlockSize != blockSize || forSampleRate != sampleRate)
        return; // responses left over are freed after the locks
    for (size_t k = 0; k < engines.size(); ++k)
    {
        if (missing[k] && responses[k] != nullptr && targetResponse (k) == nullptr)
        {
            pendingResponses[k] = std::move (responses[k]);
            enginePending[k] = true;
        }
    }
}

void Convolution2::settleChange (bool callerHoldsNoLock)
{
    prepareMissingResponses();

    // What the weights need and is not ready yet, made ready off the lock.
    ResponseSet toReady;
    {
        const juce::ScopedLock sl (mutex);
        if (const auto* row = currentIR.load())
        {
            const auto weights = weightsOf (*row);
            for (size_t k = 0; k < engines.size(); ++k)
                if (weights[k] > 0.0 && !engineReady (k))
                    toReady[k] = targetResponse (k);
        }
    }
    for (size_t k = 0; k < engines.size(); ++k)
        readyEngine (k, toReady[k]);
    toReady = {};

    // The swap. Engines left without weight are only noted here: the audio
    // thread leaves them alone, so they give back their memory after the
    // reverb's lock.
    bool post = false;
    {
        const juce::ScopedLock sl (mutex);
        if (const auto* row = currentIR.load())
            applyWeights (weightsOf (*row));

        const std::lock_guard<std::mutex> guard (stagingLock);
        for (size_t k = 0; k < engines.size(); ++k)
        {
            if (levelGains[k].load() > 0.0f)
                continue;
            if (enginePending[k])
            {
                if (engineResponses[k] != nullptr)
                    replaced.push_back (std::move (engineResponses[k]));
                engineResponses[k] = std::move (pendingResponses[k]);
                enginePending[k] = false;
                engineToRelease[k] = true;
            }
            if (engineArmed[k])
            {
                engineArmed[k] = false;
                engineToRelease[k] = true;
            }
        }
        post = !callerHoldsNoLock && !releasePosted;
        releasePosted = releasePosted || post;
    }
    if (post)
        callAsyncSafe (this, [] (Convolution2* self)
                       { self->releaseReplacedResponses(); });

    releaseIdleEnginesOffTheLock();
    if (callerHoldsNoLock)
        releaseReplacedResponses();
}

void Convolution2::releaseIdleEnginesOffTheLock()
{
    const std::lock_guard<std::mutex> guard (stagingLock);
    releaseIdleEnginesUnderStagingLock();
}

void Convolution2::releaseIdleEnginesUnderStagingLock()
{
    // Under stagingLock, which an engine's start takes too: none starts (or
    // swaps with its spare) meanwhile. Spares made ready for engines that did
    // not start after all, and engines given up for spares, let go too. The
    // variants replaced holds may be theirs: freed only after this, under the
    // same hold of the lock, before a swap can make another spare of one.
    for (size_t k = 0; k < engines.size(); ++k)
    {
        if (engineToRelease[k] && !engineArmed[k])
            engines[k]->releaseResponse();
        engineToRelease[k] = false;

        if (spareToRelease[k] && spareEngines[k] != nullptr)
            spareEngines[k]->releaseResponse();
        spareToRelease[k] = false;
        engineReadiedFor[k] = nullptr;
    }
}

void Convolution2::giveEnginesTheResponsesOf (const IRInfo& row, const Weights* playedOnly)
{
    ResponseSet responses;
    bool ready = false;
    {
        const std::lock_guard<std::mutex> guard (stagingLock);
        if (staged.row == &row && staged.blockSize == blockSize && staged.sampleRate == sampleRate)
        {
            responses = std::move (staged.responses);
            ready = true;
        }
        retireStaged();
    }
    if (!ready)
        responses = prepareResponsesOf (row, blockSize, sampleRate, playedOnly);

    {
        const std::lock_guard<std::mutex> guard (stagingLock);
        for (size_t j = 0; j < responses.size(); ++j)
        {
            if (pendingResponses[j] != nullptr)
                replaced.push_back (std::move (pendingResponses[j])); // loaded but never played
            pendingResponses[j] = std::move (responses[j]);
            enginePending[j] = true;
        }
    }

    // A restart stops the engine for a moment; while a change is under way
    // only the engines that play restart now (updateLevels sees to those).
    if (responseChangeDepth.load() == 0)
        installPendingResponses();
}

void Convolution2::installResponse (size_t j, bool heard)
{
    // The engine no longer refers to the old variant once this returns; the
    // variant is freed once the caller's locks are gone.
    bool post = false;
    {
        const std::lock_guard<std::mutex> guard (stagingLock);
        if (engineResponses[j] != nullptr)
            replaced.push_back (std::move (engineResponses[j]));
        engineResponses[j] = std::move (pendingResponses[j]);
        post = !replaced.empty() && !releasePosted;
        releasePosted = releasePosted || post;
    }
    enginePending[j] = false;

    // A playing engine switches at once; an idle one is armed once it is heard.
    if (engineArmed[j])
        startEngine (j, false);
    else if (heard)
        armEngine (j);
    else
        engines[j]->releaseResponse();

    if (post)
        callAsyncSafe (this, [] (Convolution2* self)
                       { self->releaseReplacedResponses(); });
}

void Convolution2::releaseIdleEngines()
{
    // Engines whose weight is 0 give back their memory (after the weight is
    // stored, so the audio thread at most finds one empty for the block it was doing).
    for (size_t k = 0; k < engines.size(); ++k)
    {
        if (engineArmed[k] && !(levelGains[k].load() > 0.0f))
        {
            engines[k]->releaseResponse();
            engineArmed[k] = false;
        }
    }
}

void Convolution2::armEngine (size_t j)
{
    // It starts from silence; the audio thread first feeds it all the history
    // there is, which spans its whole response, so it sounds as if it had run throughout.
    startEngine (j, true);
}

// Under mutex.
void Convolution2::startEngine (size_t j, bool fresh)
{
    // Never while an idle engine or a spare is being released off the lock.
    const std::lock_guard<std::mutex> guard (stagingLock);
    engineArmed[j] = true;
    engineToRelease[j] = false;

    // A spare made ready with this response takes the engine's place: it is
    // in the state the engine would reach by restarting with it, and the
    // engine given up rests as the spare until it lets go of its memory.
    const auto& response = engineResponses[j];
    if (response != nullptr && spareEngines[j] != nullptr && engineReadiedFor[j] == response.get())
    {
        std::swap (engines[j], spareEngines[j]);
        engineReadiedFor[j] = nullptr;
        spareToRelease[j] = true;
    }
    else
    {
        engines[j]->setImpulseResponse (response != nullptr ? &response->getResponse() : nullptr, 1.0f);
    }
    if (fresh)
    {
        engineFresh[j] = true;
    }
    else
    {
        // It restarts from silence at the next block: what it had yet to catch up no longer counts.
        enginePositions[j] = totalSamples;
        catchUpEnds[j] = 0;
    }
}

void Convolution2::installPendingResponses()
{
    for (size_t j = 0; j < engines.size(); ++j)
        if (enginePending[j])
            installResponse (j, levelGains[j].load() > 0.0f);
}

void Convolution2::prepareToPlay (double newSampleRate, int)
{
    const juce::ScopedLock sl (mutex);

    {
        const std::lock_guard<std::mutex> guard (stagingLock);
        sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
        // The engines' partitions follow their block size, whatever the host's:
        // partitions of the host's size made the reverb differ by up to 4e-5
        // between block sizes, float rounding in transforms of other lengths.
        blockSize = engineBlockSize;
        retireStaged();
    }

    outputGainHold = (int) std::ceil (outputGainHoldSeconds * sampleRate);
    silentOutputFor = outputGainHold;

    for (auto* buffer : {&dryCopy, &engineCopy})
    {
        buffer->setSize (2, blockSize);
        buffer->clear();
    }

    // Drop the responses first: an engine prepares what it holds, and what it
    // holds may be shared at the old settings.
    for (size_t j = 0; j < engines.size(); ++j)
    {
        engines[j]->releaseResponse();
        engineArmed[j] = false;
        engineReadiedFor[j] = nullptr;
        if (spareEngines[j] != nullptr)
            spareEngines[j]->releaseResponse();
        engineResponses[j].reset();
        engines[j]->prepare (blockSize, sampleRate);
    }
    {
        // The responses follow at the next reset (see there); loaded ones
        // not yet played were made for the old settings.
        const std::lock_guard<std::mutex> guard (stagingLock);
        enginesPrepared = false;
        for (size_t j = 0; j < pendingResponses.size(); ++j)
        {
            if (pendingResponses[j] != nullptr)
                replaced.push_back (std::move (pendingResponses[j]));
            enginePending[j] = false;
        }
    }
    responsesAwaitReset = true;

    loadImpulseResponse();      // the row and the levels; no response yet
    releaseReplacedResponses(); // no block runs while preparing
}

void Convolution2::loadImpulseResponse()
{
    // The row's responses are made before the lock the blocks take, and made
    // again for a choice that automation moved meanwhile; only a choice that
    // keeps moving is left to be made under it.
    for (int attempt = 0;; ++attempt)
    {
        auto* row = chooseRow();
        if (row != nullptr)
            prepareImpulseResponse (irInfos.indexOf (row));

        const juce::ScopedLock sl (mutex);
        if (chooseRow() != row)
        {
            if (attempt < 3)
                continue;
            row = chooseRow();
        }

        if (row != nullptr && enginesPrepared)
            giveEnginesTheResponsesOf (*row);

        currentIR = row;
        updateLevels();
        return;
    }
}

Convolution2::Weights Convolution2::weightsOf (const IRInfo& row) const
{
    const auto g = (double) decayTime->get();
    const auto mask = levelEnableMask.load();
    Weights weights{};

    int previous = -1;
    for (int i = 0; i < juce::jmin (numLevels, row.levels.size()); ++i)
    {
        if ((mask & (1u << i)) == 0)
            continue;

        const auto factor = row.levels[i]->decayFactor;
        if (approximatelyEqual (g, factor))
        {
            weights[(size_t) i] = 1.0;
            break;
        }
        if (previous >= 0)
        {
            const auto previousFactor = row.levels[previous]->decayFactor;
            if (previousFactor < g && g < factor)
            {
                const auto w = 1.0 - (g - previousFactor) / (factor - previousFactor);
                weights[(size_t) previous] = w;
                weights[(size_t) i] = 1.0 - w;
                break;
            }
        }
        previous = i;
    }
    return weights;
}

// Under mutex.
void Convolution2::applyWeights (const Weights& weights)
{
    for (size_t k = 0; k < weights.size(); ++k)
    {
        // An engine plays only once it has the current response.
        if (weights[k] > 0.0 && enginePending[k])
            installResponse (k, true);
        if (weights[k] > 0.0 && !engineArmed[k])
            armEngine (k);
        levelGains[k].store ((float) weights[k]);
    }
}

void Convolution2::updateLevels()
{
    const juce::ScopedLock sl (mutex);
    const auto* row = currentIR.load();
    if (row == nullptr)
        return;

    const auto weights = weightsOf (*row);

    // During a change the caller holds a lock that processing takes: the
    // weights are taken now only if their engines need no more than a swap;
    // else the engines play on as they were until the end of the change.
    bool now = true;
    if (responseChangeDepth.load() > 0)
        for (size_t k = 0; k < weights.size(); ++k)
            now = now && !(weights[k] > 0.0 && !engineReady (k));

    if (now)
        applyWeights (weights);

    // During a change freeing waits for the end.
    if (responseChangeDepth.load() == 0)
        releaseIdleEngines();

    const auto calculated = (float) row->baseDecayTime * decayTime->get();
    decayTimeCalculated->setValueNotifyingHost (decayTimeCalculated->convertTo0to1 (calculated));
}

const zuconv::ImpulseResponse* Convolution2::getEngineResponse (int index) const noexcept
{
    const juce::ScopedLock sl (mutex);
    if (!juce::isPositiveAndBelow (index, numLevels) || engineResponses[(size_t) index] == nullptr)
        return nullptr;
    return &engineResponses[(size_t) index]->getResponse();
}

float Convolution2::getLevelGain (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numLevels) ? levelGains[(size_t) index].load() : 0.0f;
}

//==============================================================================
bool Convolution2::reactsTo (int parameterIndex) const noexcept
{
    return parameterIndex == impulseResponse->getParameterIndex() || parameterIndex == decayTime->getParameterIndex() || (parameterIndex >= irLevelEnable.front()->getParameterIndex() && parameterIndex <= irLevelEnable.back()->getParameterIndex());
}

void Convolution2::parameterValueChanged (int parameterIndex, float)
{
    if (!reactsTo (parameterIndex))
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
        actOnParameter (parameterIndex);
    else if (parameterIndex == impulseResponse->getParameterIndex())
        messageThreadWork.raise (responseChanged);
    else if (parameterIndex == decayTime->getParameterIndex())
        messageThreadWork.raise (decayChanged);
    else
        messageThreadWork.raise (levelEnableChanged);
}

void Convolution2::runMessageThreadWork (std::uint32_t work)
{
    // In the order a host's changes would most often have been posted in.
    if ((work & responseChanged) != 0)
        actOnParameter (impulseResponse->getParameterIndex());
    if ((work & decayChanged) != 0)
        actOnParameter (decayTime->getParameterIndex());
    if ((work & levelEnableChanged) != 0)
        actOnParameter (irLevelEnable.front()->getParameterIndex());
}

void Convolution2::actOnParameter (int parameterIndex)
{
    // As a change of its own (within the caller's, if one is under way): what
    // the new response and weights need is made before the reverb's lock,
    // which is then held for the swap only. Whoever set the parameter may hold
    // a lock of its own, so the variants given up are freed later, on the
    // message thread.
    const bool response = parameterIndex == impulseResponse->getParameterIndex();
    // The choice written again with the row it has (a host or a preset
    // writing every value) changes nothing: no variants to make.
    if (response && chooseRow() == currentIR.load())
        return;
    if (!response)
    {
        if (parameterIndex != decayTime->getParameterIndex())
            levelEnableMask = enabledLevelsOfParameters();
        prepareMissingResponses();
    }

    beginResponseChange (response ? juce::roundToInt (impulseResponse->getIndex()) : -1);

    if (response)
        loadImpulseResponse();
    else
        updateLevels();

    if (--responseChangeDepth == 0)
        settleChange (false);
}

//==============================================================================
void Convolution2::reset()
{
    const juce::ScopedLock sl (mutex);

    if (responsesAwaitReset)
    {
        // Prepared here rather than in prepareToPlay: a graph prepares a node
        // as soon as it is added, with settings that the host's prepareToPlay
        // then replaces, and resets it only once it is prepared itself. So
        // the responses are made once, for the settings the host plays at.
        // Only the variants the weights play now: the others follow when the
        // decay or the enabled levels call for them (prepareMissingResponses).
        responsesAwaitReset = false;
        {
            const std::lock_guard<std::mutex> guard (stagingLock);
            enginesPrepared = true;
        }
        // The enabled levels as the parameters have them now: a change made
        // off the message thread reaches the mask only once that thread acts
        // on it, which may come after this reset (a host restoring a state
        // and then preparing), and would make and play the wrong variants.
        levelEnableMask = enabledLevelsOfParameters();
        auto* row = chooseRow();
        if (row != nullptr)
        {
            const auto weights = weightsOf (*row);
            giveEnginesTheResponsesOf (*row, &weights);
        }
        currentIR = row;
        updateLevels();
        installPendingResponses();
        releaseReplacedResponses();
    }

    totalSamples = 0;
    silentOutputFor = outputGainHold; // nothing came before, so nothing rings on
    // Spares too: one given up for its spare may still have workers reading
    // the history, which is cleared or made anew below.
    // One being made ready is left be: it starts from silence anyway.
    for (size_t i = 0; i < engines.size(); ++i)
    {
        engines[i]->reset();
        if (spareEngines[i] != nullptr && !spareBusy[i].exchange (true, std::memory_order_acquire))
        {
            spareEngines[i]->reset();
            spareBusy[i].store (false, std::memory_order_release);
        }
        enginePositions[i] = 0;
        catchUpEnds[i] = 0;
    }

    if (irInfos.isEmpty())
        return;

    // Room for the longest response, whichever is chosen later: a switch to a
    // longer one must not make the catch-up read past the end of the ring.
    int length = 0;
    for (auto* info : irInfos)
        length = juce::jmax (length, ImpulseResponseLibrary::historyLengthFor (info->numFrames, info->fileSampleRate,
                                                                               blockSize, sampleRate));
    if (inputHistory.getNumChannels() != 2 || inputHistory.getNumSamples() != length)
    {
        inputHistory.setSize (2, length);
        // The engines size their pools by the history's length (how many
        // output blocks they compute in one go from it): again, for this one.
        for (size_t i = 0; i < engines.size(); ++i)
        {
            engines[i]->reset (true);
            if (spareEngines[i] != nullptr)
                spareEngines[i]->reset (true);
        }
        historyDirty = true;
    }
    if (historyDirty)
        inputHistory.clear();
    historyDirty = false;
    historyClearedTo = 0;
    historyWritePosition = 0;
    // Past every window kept so far, even one that would reach back over the cleared ring.
    historyTimeline += length;
    windowSpectra.setNewest (historyWritePosition, historyTimeline);
}

void Convolution2::setRootProcessor (juce::AudioProcessor* root, bool recursive)
{
    Processor::setRootProcessor (root, recursive);
    messageThreadWork.handOverTo (HandOver::of (root));
}

bool Convolution2::prepareReset()
{
    const juce::ScopedLock sl (mutex);
    // Before the first reset it makes the responses: nothing to do ahead.
    if (responsesAwaitReset)
        return true;

    bool idle = true;
    for (size_t i = 0; i < engines.size(); ++i)
    {
        idle = engines[i]->resetIfIdle() && idle;
        if (spareEngines[i] != nullptr && !spareBusy[i].exchange (true, std::memory_order_acquire))
        {
            idle = spareEngines[i]->resetIfIdle() && idle;
            spareBusy[i].store (false, std::memory_order_release);
        }
    }
    // The workers may read the history until every engine is idle.
    if (!idle || !historyDirty)
        return idle;

    // A piece a block: the whole history is megabytes.
    constexpr int piece = 1 << 13;
    const auto length = inputHistory.getNumSamples();
    const auto count = juce::jmin (piece, length - historyClearedTo);
    if (historyClearedTo == 0 && count > 0)
    {
        // The kept windows no longer hold what the history does.
        historyTimeline += length;
        windowSpectra.setNewest (historyWritePosition, historyTimeline);
    }
    for (int ch = 0; ch < inputHistory.getNumChannels() && count > 0; ++ch)
        juce::FloatVectorOperations::clear (inputHistory.getWritePointer (ch, historyClearedTo), count);
    historyClearedTo += juce::jmax (0, count);
    if (historyClearedTo >= length)
    {
        historyDirty = false;
        historyClearedTo = 0;
    }
    return !historyDirty;
}

void Convolution2::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Which engines are armed is kept under it (a graph holds it already).
    const juce::ScopedLock sl (mutex);
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    // Not prepared, or not the stereo buffer this processor declares: silence.
    if (buffer.getNumChannels() < 2 || dryCopy.getNumSamples() < 1)
    {
        buffer.clear();
        return;
    }

    // Offline the engines do their own jobs, so that a render never depends on
    // how the workers were timed. Spares take an engine's place only between
    // blocks, so each block sees the engines it plays.
    for (auto& engine : engines)
        engine->setOffline (isNonRealtime());

    // Blocks longer than prepared are taken in prepared-size pieces, so the
    // copies made ahead always have room.
    const auto inputClear = buffer.hasBeenCleared();
    for (int start = 0; start < numSamples; start += blockSize)
        processChunk (buffer, start, juce::jmin (blockSize, numSamples - start), inputClear);
}

void Convolution2::processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, bool inputClear) noexcept
{
    auto dry = viewOf (dryCopy, numSamples);
    if (inputClear)
        dry.clear();
    else
        for (int ch = 0; ch < 2; ++ch)
            dry.copyFrom (ch, 0, buffer, ch, start, numSamples);

    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, start, numSamples);
    buffer.clear (0, start, numSamples);
    buffer.clear (1, start, numSamples);

    // Unheard once the gain further on has stayed 0 for longer than it glides.
    bool heard = true;
    if (outputGain != nullptr)
    {
        const bool gainUp = outputGain->get() > 0.0f;
        heard = gainUp || silentOutputFor < outputGainHold;
        silentOutputFor = gainUp ? 0 : juce::jmin<std::int64_t> (silentOutputFor + numSamples, outputGainHold);
    }

    // The weights once, for both passes below.
    std::array<float, numLevels> gains;
    for (size_t i = 0; i < gains.size(); ++i)
        gains[i] = levelGains[i].load();

    // Engines that missed input catch up from the history as it stands, then
    // the block joins it: the engines read it from there. Those not heard now
    // (the gain further on at 0, or no weight yet) are fed all the same, so
    // that they play at once when they are, with nothing to catch up.
    std::array<bool, numLevels> fed{};
    std::int64_t caughtUp = 0;
    for (size_t i = 0; i < engines.size(); ++i)
    {
        const bool plays = gains[i] > 0.0f && heard;
        fed[i] = engineArmed[i] && !plays;
        if (plays)
            caughtUp += catchUp ((int) i, historyWritePosition, numSamples, false);
        else if (fed[i])
            caughtUp += catchUp ((int) i, historyWritePosition, numSamples, true);
        fed[i] = fed[i] && enginePositions[i] == totalSamples && catchUpEnds[i] == 0;
    }
    if (caughtUp > largestCatchUp.load (std::memory_order_relaxed))
        largestCatchUp.store (caughtUp, std::memory_order_relaxed);

    const auto historyLength = inputHistory.getNumSamples(); // 0 before the first reset
    const auto blockStart = historyWritePosition;
    if (historyLength > 0)
    {
        historyDirty = true;
        historyClearedTo = 0;
        for (int done = 0; done < numSamples;)
        {
            const auto piece = juce::jmin (numSamples - done, historyLength - historyWritePosition);
            for (int ch = 0; ch < 2; ++ch)
            {
                if (dry.hasBeenCleared())
                    inputHistory.clear (ch, historyWritePosition, piece);
                else
                    inputHistory.copyFrom (ch, historyWritePosition, dry, ch, done, piece);
            }
            done += piece;
            historyWritePosition = (historyWritePosition + piece) % historyLength;
        }
        historyTimeline += numSamples;
        windowSpectra.setNewest (historyWritePosition, historyTimeline);
    }

    bool outputWritten = false;
    for (size_t i = 0; i < engines.size(); ++i)
    {
        const auto gain = gains[i];
        if (fed[i])
        {
            engines[i]->feed (dry, blockStart);
            enginePositions[i] = totalSamples + numSamples;
            continue;
        }
        if (!(gain > 0.0f) || !heard)
            continue;

        auto wet = viewOf (engineCopy, numSamples);
        if (dry.hasBeenCleared())
            wet.clear();
        else
            for (int ch = 0; ch < 2; ++ch)
                wet.copyFrom (ch, 0, dry, ch, 0, numSamples);

        engines[i]->processBlock (wet, blockStart);

        if (!wet.hasBeenCleared())
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                auto* out = buffer.getWritePointer (ch, start);
                const auto* in = wet.getReadPointer (ch);
                if (!outputWritten)
                {
                    juce::FloatVectorOperations::copy (out, in, numSamples);
                    applyGain (buffer, ch, start, numSamples, gain);
                }
                else if (approximatelyEqual (gain, 1.0f))
                {
                    juce::FloatVectorOperations::add (out, in, numSamples);
                }
                else
                {
                    juce::FloatVectorOperations::addWithMultiply (out, in, gain, numSamples);
                }
            }
            outputWritten = true;
        }

        enginePositions[i] = totalSamples + numSamples;
    }

    totalSamples += numSamples;
}

std::int64_t Convolution2::catchUp (int engineIndex, int blockStart, int numSamples, bool spread) noexcept
{
    const auto k = (size_t) engineIndex;
    auto& engine = *engines[k];
    auto& end = catchUpEnds[k];
    const auto historyLength = inputHistory.getNumSamples();
    if (historyLength <= 0)
    {
        engineFresh[k] = false;
        enginePositions[k] = totalSamples;
        end = 0;
        return 0;
    }

    // Output from the block the engine first plays in depends on no input
    // older than the response is long before it: past that, the old tail
    // is over, and the engine starts afresh from the input that still counts.
    const auto needed = (std::int64_t) juce::jmin (historyLength, engine.getResponseLength());
    if (engineFresh[k].exchange (false))
    {
        // A newly armed engine has heard nothing yet. Heard, it takes the
        // whole history now, as it does unheard when that is short. Else it
        // takes it over the blocks to come, a few blocks' worth in each: it
        // has caught up halfway to the planned end and is then kept at pace,
        // so that the output blocks due at the end are made in time, and it is
        // fed as usual from there on.
        enginePositions[k] = 0;
        const auto history = juce::jmin (totalSamples, needed);
        end = spread && history > spreadFactor * numSamples ? totalSamples + 2 * history / (spreadFactor - 1) + 1 : 0;
    }
    else if (!spread && end > totalSamples)
    {
        // Heard before that: the output up to the planned end was left out, so it starts again at once.
        enginePositions[k] = 0;
        end = 0;
    }

    const auto playsFrom = juce::jmax (totalSamples, end);
    if (playsFrom - enginePositions[k] > needed)
    {
        engine.reset();
        enginePositions[k] = playsFrom - needed;
    }

    auto missed = totalSamples - enginePositions[k];
    if (end > totalSamples)
        missed = juce::jmin (missed, (std::int64_t) spreadFactor * numSamples);
    else
        end = 0;
    if (missed <= 0)
        return 0;

    auto position = blockStart - (int) (totalSamples - enginePositions[k]);
    if (position < 0)
        position += historyLength;

    // The history itself is fed, in pieces that end at its wrap; nothing
    // is done for output that is over before the engine first plays.
    const auto taken = missed;
    while (missed > 0)
    {
        const auto piece = (int) juce::jmin<std::int64_t> (missed, historyLength - position);
        const juce::AudioBuffer<float> chunk (inputHistory.getArrayOfWritePointers(), 2, position, piece);
        missed -= piece;
        enginePositions[k] += piece;
        engine.prime (chunk, playsFrom - enginePositions[k], position);
        position = (position + piece) % historyLength;
    }
    return taken;
}
} // namespace zufx
