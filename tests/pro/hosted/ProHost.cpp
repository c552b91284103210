// kelo_pro_host: loads the built Kelo Pro VST3 bundle through JUCE's VST3
// hosting, the way a host sees it, and runs one check; exits with 0 when it passed.
//
//   kelo_pro_host <bundle.vst3> identity     name, maker, category, class id, parameters
//   kelo_pro_host <bundle.vst3> process      44.1/48/96 kHz, blocks of 1 to 4096 samples, mono and stereo in
//   kelo_pro_host <bundle.vst3> automate     every parameter moved while audio runs
//   kelo_pro_host <bundle.vst3> roundtrip    state into a fresh instance
//   kelo_pro_host <bundle.vst3> demo         a short test signal through the plug-in, with what it measured

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <cmath>
#include <iostream>
#include <random>

namespace
{
using Instance = std::unique_ptr<juce::AudioPluginInstance>;

// Counts failed checks across the whole run. The commands turn it into their result at the end, so
// an early failure still makes the exit code 1 even when everything after it passes.
int failures = 0;

// Records a failure and returns, so the caller carries on and one run can report several problems.
// Code that needs the tested thing afterwards, such as a created instance, must test it again
// itself and leave.
void check (bool condition, const juce::String& message)
{
    if (!condition)
    {
        ++failures;
        std::cout << "FAIL: " << message << std::endl;
    }
}

// Runs JUCE's message loop on the calling thread for the given time, so that timers and messages
// posted by the host wrapper or the plug-in get delivered. Nothing else in a command runs that
// loop, so a step that depends on such a delivery needs a pump before its result is read.
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Holds the descriptions found in one bundle and the format object that makes instances from them.
// description() and create() use the first entry without testing for it, so found() must have
// returned true before either is called; main does this before it runs a command.
class Host
{
public:
    explicit Host (const juce::String& path)
        : bundlePath (path)
    {
        // Fills the list by scanning the bundle. A path without a usable plug-in leaves it empty,
        // which is what found() reports.
        format.findAllTypesForFile (types, bundlePath);
    }

    bool found() const { return !types.isEmpty(); }
    const juce::PluginDescription& description() const { return *types[0]; }

    // Returns an instance that is laid out, prepared and ready for processBlock, owned by the
    // caller. On failure it returns null after recording the error, so callers just leave with 1.
    // The block size given here is the largest one the caller may process later.
    Instance create (double sampleRate = 48000.0, int blockSize = 512, int numInputs = 2)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        check (instance != nullptr, "could not create an instance: " + error);
        if (instance == nullptr)
            return instance;

        // The layout is read after all buses are enabled, and then only the channel count of the
        // first input bus is replaced: 1 gives mono, 2 gives stereo. The other buses keep the
        // layout they have. A refused layout is recorded as a failure, but the instance is still
        // prepared and returned.
        instance->enableAllBuses();
        auto layout = instance->getBusesLayout();
        if (!layout.inputBuses.isEmpty())
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numInputs);
        check (instance->setBusesLayout (layout), "layout with " + juce::String (numInputs) + " input channel(s) refused");
        // Rate and block size are stored in the processor before prepareToPlay, and the bus layout
        // is settled before both, since preparing depends on all three.
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        // Gives messages posted during creation and preparation time to arrive before the caller
        // sets parameters or state.
        pump (50);
        return instance;
    }

    const juce::String bundlePath;

private:
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
};

juce::String rateText (double sampleRate)
{
    return juce::String (sampleRate / 1000.0, 1) + " kHz";
}

//==============================================================================
/** A voice-like test signal: a gliding tone with harmonics, a little noise and
    short pauses, so that gates, compressors and the ducking all have work. */
struct TestSignal
{
    // The seed affects the noise alone; the tone and the pauses depend on the rate and the sample
    // count. Two signals with equal rate and seed therefore give identical samples.
    explicit TestSignal (double rate, unsigned seed = 1)
        : sampleRate (rate)
        , random (seed)
    {
    }

    // Makes one sample and moves time on by one. The position lives in the object, so a second run
    // with the same signal continues where the first stopped instead of starting over.
    float next()
    {
        const auto t = (double) n++ / sampleRate;
        // The pitch swings between 70 and 250 Hz, 0.7 times a second.
        const auto frequency = 160.0 + 90.0 * std::sin (juce::MathConstants<double>::twoPi * 0.7 * t);
        // The phase is summed up sample by sample because the frequency changes all the time;
        // computing it as frequency times t would make the pitch wrong during the glide.
        phase += juce::MathConstants<double>::twoPi * frequency / sampleRate;
        // Each half second has 0.4 s at full level and 0.1 s at a fiftieth of it. The pause is
        // quiet, not silent.
        const auto envelope = std::fmod (t, 0.5) < 0.4 ? 1.0 : 0.02;
        // The partials add up to at most 0.48 and the noise to 0.02, so a sample never exceeds 0.5
        // in size. That leaves the output limits used by the checks far above the input.
        const auto tone = 0.3 * std::sin (phase) + 0.12 * std::sin (2.0 * phase) + 0.06 * std::sin (3.0 * phase);
        return (float) (envelope * (tone + 0.02 * noise (random)));
    }

    double sampleRate, phase = 0.0;
    long long n = 0;
    std::mt19937 random;
    std::uniform_real_distribution<double> noise{-1.0, 1.0};
};

// Sums gathered by run(). The squares become RMS values only when asked for, and samples is filled
// in at the end of the run.
struct Measure
{
    double inSquares = 0.0, outSquares = 0.0;
    float inPeak = 0.0f, outPeak = 0.0f;
    long long samples = 0;
    // Kept apart from the peak because std::max (peak, NaN) returns the old peak: a NaN in the
    // output would not show in outPeak at all.
    bool finite = true;

    // The lower limit of 1 makes a measure without samples read as 0 instead of dividing by zero.
    double inRms() const { return std::sqrt (inSquares / (double) std::max (1LL, samples)); }
    double outRms() const { return std::sqrt (outSquares / (double) std::max (1LL, samples)); }
};

/** Runs numSamples of the test signal through the plug-in in blocks of the given sizes, in turn. */
Measure run (juce::AudioPluginInstance& p, TestSignal& signal, long long numSamples, const std::vector<int>& blockSizes,
             const std::function<void (int block)>& beforeBlock = {})
{
    Measure m;
    // blockSizes must not be empty, and its sizes must be positive: the largest is read here, the
    // list is indexed modulo its length below, and a list of zeros would never reach numSamples.
    const auto largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    // processBlock works in place, so the buffer needs room for whichever side has more channels.
    // With mono in and stereo out that is the output side.
    const auto channels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, largest);
    juce::MidiBuffer midi;

    long long done = 0;
    for (int block = 0; done < numSamples; ++block)
    {
        // The sizes are used in a circle and the last block is cut to fit. With 48000 samples in
        // blocks of 512 there are 93 full blocks and one of 384.
        const auto size = (int) std::min<long long> (blockSizes[(size_t) block % blockSizes.size()], numSamples - done);
        if (beforeBlock)
            beforeBlock (block);

        // The buffer was allocated for the largest block, and the last argument forbids giving
        // memory back, so changing the size here does not allocate. The samples are not kept,
        // hence the clear that follows.
        buffer.setSize (channels, size, false, false, true);
        buffer.clear();
        for (int i = 0; i < size; ++i)
        {
            // One sample goes to every input channel, so a stereo input carries the same signal on
            // both sides and the input level needs measuring just once.
            const auto x = signal.next();
            for (int ch = 0; ch < p.getTotalNumInputChannels(); ++ch)
                buffer.setSample (ch, i, x);
            m.inSquares += (double) x * x;
            m.inPeak = std::max (m.inPeak, std::abs (x));
        }

        p.processBlock (buffer, midi);

        // Reads channels 0 and 1, so the plug-in must have at least two channels on its wider
        // side. The RMS comes from channel 0 alone, while the peak and the test for finite values
        // cover both.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
            {
                const auto y = buffer.getSample (ch, i);
                m.finite = m.finite && std::isfinite (y);
                if (ch == 0)
                    m.outSquares += (double) y * y;
                m.outPeak = std::max (m.outPeak, std::abs (y));
            }
        done += size;
    }
    m.samples = done;
    return m;
}

// A VST3 host knows parameters by number and name, not by the plug-in's string ids.
juce::AudioProcessorParameter* parameterByName (juce::AudioPluginInstance& p, const juce::String& name)
{
    // Returns the first match, or null when no parameter has that name. The comparison is exact,
    // including case and spaces.
    for (auto* parameter : p.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// Takes the host's normalised range of 0 to 1, not the parameter's own unit. An unknown name
// counts as a failure, so a renamed parameter cannot quietly drop out of a test.
void setByName (juce::AudioPluginInstance& p, const juce::String& name, float normalised)
{
    if (auto* parameter = parameterByName (p, name))
        parameter->setValueNotifyingHost (normalised);
    else
        check (false, "no parameter " + name);
}

/** Every knob well inside its travel, so that every module has audible work. */
void setBusy (juce::AudioPluginInstance& p)
{
    for (const auto* name : {"Gate", "Comp", "Tone Low", "Tone High", "Air Amount", "De-Esser Amount", "Reverb Duck Amount",
                             "Space Reverb Level", "Delay Duck Amount", "Space Delay Level", "SFX Knob", "Enhance"})
        setByName (p, name, 0.6f);
    // The two filters stay near opposite ends of their travel, so that the band between them
    // remains open for the other modules.
    setByName (p, "HPF Freq", 0.2f);
    setByName (p, "LPF Freq", 0.9f);
}

//==============================================================================
int commandIdentity (Host& host)
{
    // The instance must stay alive while the class ids are read, because it is what keeps the
    // plug-in's library loaded.
    auto p = host.create();
    if (p == nullptr)
        return 1;

    const auto& d = host.description();
    std::cout << "name: " << d.name << "\nmanufacturer: " << d.manufacturerName << "\ncategory: " << d.category
              << "\nversion: " << d.version << "\nins: " << d.numInputChannels << " outs: " << d.numOutputChannels
              << "\nlatency: " << p->getLatencySamples() << "\n";
    check (d.name == "Kelo Pro", "name is " + d.name);
    check (d.manufacturerName == "Vesk Audio", "manufacturer is " + d.manufacturerName);
    check (d.category == "Fx|Distortion|Dynamics|EQ|Filter|Modulation", "category is " + d.category);
    check (!d.isInstrument, "listed as an instrument");
    check (p->getLatencySamples() == 0, "latency reported");

    // The class ids end in the manufacturer code and the plug-in code.
    const auto library = juce::File (host.bundlePath).getChildFile ("Contents/x86_64-linux/Kelo Pro.so");
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this looks at
    // the very copy the instance came from. It still adds a reference, which the dlclose below
    // gives back.
    if (auto* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD))
    {
        using GetFactory = Steinberg::IPluginFactory* (*) ();
        if (auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory")))
        {
            auto* factory = getFactory();
            int audioModules = 0;
            for (Steinberg::int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
            {
                Steinberg::PClassInfo info;
                // A class whose info cannot be read is passed over; if it was the audio module,
                // the count after the loop shows it.
                if (factory->getClassInfo (i, &info) != Steinberg::kResultOk)
                    continue;
                // A class id is 16 bytes long; the last 8 are read as text. The length is passed
                // explicitly because the id has no terminating zero.
                const juce::String tail (info.cid + 8, 8);
                std::cout << "class " << info.name << " (" << info.category << ") id ends " << tail << "\n";
                check (tail == "KeloKpro", "class id of " + juce::String (info.category) + " ends in " + tail);
                audioModules += juce::String (info.category) == "Audio Module Class" ? 1 : 0;
            }
            check (audioModules == 1, "audio module classes: " + juce::String (audioModules));
            // Gives back the reference from GetPluginFactory, and does so before dlclose while the
            // factory's code is certain to be there.
            if (factory != nullptr)
                factory->release();
        }
        else
            check (false, "no GetPluginFactory");
        dlclose (handle);
    }
    else
        check (false, "the bundle's library is not loaded: " + library.getFullPathName());

    const auto& parameters = p->getParameters();
    std::cout << "parameters: " << parameters.size() << "\n";
    check (parameters.size() == 44, "expected the 43 parameters and the host's bypass");
    for (auto* parameter : parameters)
        std::cout << "  [" << parameter->getParameterIndex() << "] " << parameter->getName (64) << " = "
                  << parameter->getCurrentValueAsText() << parameter->getLabel() << "\n";
    // The fixed positions are read only when the count is right: 0 to 42 are the suite's own
    // parameters and 43 is the bypass. A wrong count has already been reported above.
    if (parameters.size() == 44)
    {
        check (parameters[0]->getName (100) == "Global Enable", "Global Enable is not first");
        check (parameters[42]->getName (100) == "Enhance", "Enhance is not last of the suite's");
        check (p->getBypassParameter() == parameters[43], "the last parameter is not the host's bypass");
    }
    return failures == 0 ? 0 : 1;
}

// Covers each rate with both input layouts, at default and at busy settings, using a fresh
// instance every time so that no tails or settings carry over from one case to the next.
int commandProcess (Host& host)
{
    // Tiny, odd and large blocks follow each other directly. One pass is 8896 samples, so the
    // 28800 samples at 48 kHz make three passes and part of a fourth. No entry may exceed the 4096
    // that the instances are prepared for.
    const std::vector<int> sizes{1, 2, 3, 7, 64, 127, 256, 441, 512, 1000, 2049, 4096, 5, 333};
    for (auto sampleRate : {44100.0, 48000.0, 96000.0})
    {
        for (auto numInputs : {2, 1})
        {
            for (auto busy : {false, true})
            {
                auto p = host.create (sampleRate, 4096, numInputs);
                if (p == nullptr)
                    return 1;
                if (busy)
                    setBusy (*p);

                TestSignal signal (sampleRate);
                const auto m = run (*p, signal, (long long) (sampleRate * 0.6), sizes);
                const auto what = rateText (sampleRate) + (numInputs == 1 ? ", mono in" : ", stereo in") + (busy ? ", busy" : ", defaults");
                std::cout << what << ": in " << juce::String (m.inRms(), 4) << " rms, out " << juce::String (m.outRms(), 4)
                          << " rms, peak " << juce::String (m.outPeak, 3) << "\n";
                check (m.finite, "NaN or infinity at " + what);
                // 100 is 40 dB above full scale, while the input stays within 0.5. This catches
                // feedback that grows without end, not output that is merely loud.
                check (m.outPeak < 100.0f, "runaway output at " + what);
                p->releaseResources();
            }
        }

        // Prepared for single samples, then run one sample at a time for a while.
        auto p = host.create (sampleRate, 1);
        if (p == nullptr)
            return 1;
        setBusy (*p);
        TestSignal signal (sampleRate, 7);
        // At 44.1 kHz this makes 4410 calls of processBlock with one sample each.
        const auto m = run (*p, signal, (long long) (sampleRate * 0.1), {1});
        check (m.finite && m.outPeak < 100.0f, "single-sample blocks at " + rateText (sampleRate));
    }
    return failures == 0 ? 0 : 1;
}

int commandAutomate (Host& host)
{
    // Prepared for the largest block below: VST3 hosts never exceed what they prepared.
    auto p = host.create (48000.0, 512);
    if (p == nullptr)
        return 1;
    setBusy (*p);
    TestSignal signal (48000.0, 3);
    const auto& parameters = p->getParameters();

    // One parameter at a time through its travel, a new value every block.
    for (auto* parameter : parameters)
    {
        const auto original = parameter->getValue();
        // The run is 2048 samples in blocks of 256, which is exactly eight blocks, so each step is
        // used once. The original value comes last, which is why the check after the run expects
        // it back and the next parameter starts from unchanged settings. The bypass takes part
        // here too.
        const float steps[]{0.0f, 1.0f, 0.25f, 0.5f, 0.75f, 0.999f, 0.001f, original};
        const auto m = run (*p, signal, 256 * 8, {256}, [&] (int block)
                            { parameter->setValueNotifyingHost (steps[block % 8]); });
        check (m.finite && m.outPeak < 100.0f, "automating " + parameter->getName (64) + " gave a peak of " + juce::String (m.outPeak));
        check (std::abs (parameter->getValue() - original) < 1.0e-6f, parameter->getName (64) + " did not take its value back");
    }

    // Everything at once, from a second thread too, while audio runs.
    std::atomic<bool> stop{false};
    // The thread uses the instance, the parameter list and the stop flag by reference, so it has
    // to be joined before this function returns. It has its own random generator, as the engines
    // are not made for sharing between threads.
    std::thread automation ([&]
                            {
        std::mt19937 random (11);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        while (! stop)
        {
            auto* parameter = parameters[(int) (random() % (unsigned) parameters.size())];
            // The bypass is left out on both threads, so it keeps the value the sweep above gave
            // back to it.
            if (parameter != p->getBypassParameter())
                parameter->setValueNotifyingHost (value (random));
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        } });
    std::mt19937 random (5);
    const auto m = run (*p, signal, 48000 * 2, {64, 255, 512, 1}, [&] (int block)
                        {
        auto* parameter = parameters[(int) (random() % (unsigned) parameters.size())];
        // Every third block sets a value from 0 to 1, both ends included: 0 / 999 up to 999 / 999.
        // A parameter is drawn in the other blocks as well, which only moves the generator on.
        if (parameter != p->getBypassParameter() && block % 3 == 0)
            parameter->setValueNotifyingHost ((float) (random() % 1000) / 999.0f); });
    // The order matters: the flag ends the loop, the join waits for its last write, and only then
    // are the remaining messages delivered.
    stop = true;
    automation.join();
    pump (50);
    std::cout << "automated " << parameters.size() << " parameters: out peak " << juce::String (m.outPeak, 3) << "\n";
    check (m.finite, "NaN or infinity while automating everything");
    return failures == 0 ? 0 : 1;
}

int commandRoundtrip (Host& host)
{
    auto a = host.create();
    if (a == nullptr)
        return 1;

    // The filter knobs only last and far apart, so that neither pushes the
    // other: the plug-in writes a pushed knob on its own message thread, and
    // this host sends such a write back to it later, from its timer, perhaps
    // after a value set here since.
    std::mt19937 random (23);
    for (auto* parameter : a->getParameters())
    {
        const auto value = (float) (random() % 1000) / 999.0f;
        const auto name = parameter->getName (64);
        if (parameter != a->getBypassParameter() && name != "HPF Freq" && name != "LPF Freq")
            parameter->setValueNotifyingHost (value);
    }
    setByName (*a, "HPF Freq", 0.0f);
    setByName (*a, "LPF Freq", 0.5f);
    // Lets pending parameter writes arrive first, so that the saved state and the values compared
    // later belong together.
    pump (50);

    juce::MemoryBlock state;
    a->getStateInformation (state);
    check (state.getSize() > 0, "empty state");

    auto b = host.create();
    if (b == nullptr)
        return 1;
    b->setStateInformation (state.getData(), (int) state.getSize());
    pump (50);

    int compared = 0;
    // Parameters are paired by index, which works because both instances come from the same
    // description.
    for (int i = 0; i < a->getParameters().size(); ++i)
    {
        auto* pa = a->getParameters()[i];
        auto* pb = b->getParameters()[i];
        if (pa == a->getBypassParameter())
            continue;
        ++compared;
        // A host keeps what it last sent to a stepped parameter; the plug-in snaps it to a step.
        const auto same = pa->getCurrentValueAsText() == pb->getCurrentValueAsText() && (pa->isDiscrete() || pa->isBoolean() || std::abs (pa->getValue() - pb->getValue()) < 1.0e-5f);
        check (same, pa->getName (64) + ": " + pa->getCurrentValueAsText() + " became " + pb->getCurrentValueAsText());
    }

    juce::MemoryBlock again;
    b->getStateInformation (again);
    // Takes the plug-in's own chunk out of the host's state, which is XML in JUCE's binary
    // wrapping with the component part as Base64. If any stage fails the result is empty.
    auto chunkOf = [] (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* element = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (element->getAllSubText());
        return component;
    };
    // The size is tested as well because two failed extractions would both be empty and compare
    // equal.
    check (chunkOf (state) == chunkOf (again) && chunkOf (state).getSize() > 8, "the fresh instance saves a different state");
    std::cout << "state of " << state.getSize() << " bytes restored " << compared << " parameters\n";

    TestSignal sa (48000.0), sb (48000.0);
    const auto ma = run (*a, sa, 48000, {512});
    const auto mb = run (*b, sb, 48000, {512});
    check (ma.finite && mb.finite, "NaN or infinity after the round trip");

    // The host's bypass travels in the chunk: through the wrapper, a fresh
    // instance shows it on and passes its input once the cross-fade is over
    // (with the suite itself enabled, so that only the bypass can explain that).
    setByName (*a, "Global Enable", 1.0f);
    a->getBypassParameter()->setValueNotifyingHost (1.0f);
    pump (50);
    juce::MemoryBlock bypassedState;
    a->getStateInformation (bypassedState);
    auto c = host.create();
    if (c == nullptr)
        return 1;
    c->setStateInformation (bypassedState.getData(), (int) bypassedState.getSize());
    pump (50);
    check (c->getBypassParameter()->getValue() >= 0.5f, "the bypass did not come back with the state");
    TestSignal sc (48000.0);
    // The first half second is thrown away so the cross-fade does not enter the measurement. The
    // signal carries on, so the second run measures the next half second, one full cycle of tone
    // and pause.
    run (*c, sc, 24000, {512});
    const auto mc = run (*c, sc, 24000, {512});
    // The tolerance is relative: an input RMS of 0.2 allows a difference of 0.00002. A NaN makes
    // the comparison false and so counts as a failure.
    check (std::abs (mc.outRms() - mc.inRms()) <= 1.0e-4 * mc.inRms(), "the restored bypass does not pass the input: rms " + juce::String (mc.inRms()) + " became " + juce::String (mc.outRms()));
    return failures == 0 ? 0 : 1;
}

int commandDemo (Host& host)
{
    const auto& d = host.description();
    std::cout << "Loaded \"" << d.name << "\" by " << d.manufacturerName << " (" << d.category << ") from " << host.bundlePath << "\n";
    auto p = host.create (48000.0, 512);
    if (p == nullptr)
        return 1;
    std::cout << p->getParameters().size() << " parameters, latency " << p->getLatencySamples() << " samples\n";

    // Levels are converted from gain to decibels; JUCE gives -100 dB for a gain of zero, so
    // silence prints as a number.
    auto report = [] (const char* what, const Measure& m)
    {
        std::cout << "  " << what << ": in " << juce::String (juce::Decibels::gainToDecibels (m.inRms()), 1) << " dBFS rms / "
                  << juce::String (juce::Decibels::gainToDecibels (m.inPeak), 1) << " peak, out "
                  << juce::String (juce::Decibels::gainToDecibels (m.outRms()), 1) << " dBFS rms / "
                  << juce::String (juce::Decibels::gainToDecibels (m.outPeak), 1) << " peak" << (m.finite ? "" : ", NOT FINITE") << "\n";
    };

    std::cout << "Two seconds of a built-in voice-like test signal at 48 kHz in 512-sample blocks:\n";
    TestSignal signal (48000.0);
    const auto plain = run (*p, signal, 96000, {512});
    report ("default settings", plain);
    // The same instance and signal go on, so the second report includes whatever is still sounding
    // from the first and covers seconds two to four of the signal.
    setBusy (*p);
    const auto busy = run (*p, signal, 96000, {512});
    report ("every module working", busy);
    check (plain.finite && busy.finite, "NaN or infinity");
    check (plain.outRms() > 0.0, "the plug-in is silent");
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cout << "usage: kelo_pro_host <bundle.vst3> identity|process|automate|roundtrip|demo\n";
        return 2;
    }

    // Starts as a failure, so an unknown command exits with 1. Too few arguments exit with 2.
    int result = 1;
    {
        // Declared before the host so that it is destroyed after it: the format and all instances
        // need JUCE's message manager. The inner braces end both before main returns its result.
        juce::ScopedJuceInitialiser_GUI gui;
        const auto bundle = juce::String (juce::CharPointer_UTF8 (argv[1]));
        Host host (bundle);
        if (!host.found())
        {
            std::cout << "FAIL: no plug-in found in " << argv[1] << "\n";
            return 1;
        }

        const juce::String command (argv[2]);
        if (command == "identity")
            result = commandIdentity (host);
        else if (command == "process")
            result = commandProcess (host);
        else if (command == "automate")
            result = commandAutomate (host);
        else if (command == "roundtrip")
            result = commandRoundtrip (host);
        else if (command == "demo")
            result = commandDemo (host);
        else
            std::cout << "unknown command " << command << "\n";
        // The command's instances are gone by now; this delivers messages they left behind while
        // JUCE is still running.
        pump (50);
    }
    return result;
}
