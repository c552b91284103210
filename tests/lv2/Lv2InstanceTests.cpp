#include "support/GuardedBytes.h"
#include "support/SmallStack.h"

#include "products/lv2/Lv2Instance.h"
#include "products/lv2/Lv2ParameterSync.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/time/time.h>
// The atom utilities' own loops trip GCC's -Wparentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#pragma GCC diagnostic pop

#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

using kelo::lv2::Instance;
using kelo::lv2::PortLayout;

namespace lv2instance
{
/** The values a host keeps of a plug-in's state, by key. */
using SavedState = std::map<LV2_URID, std::pair<std::string, LV2_URID>>;

/** Control port memory a test can take away: a page of its own, made unreadable
    once the host has let the plug-in's ports go, so that any read of it fails. */
struct GuardedPage
{
    const size_t size = (size_t) sysconf (_SC_PAGESIZE);
    float* values = static_cast<float*> (mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));

    ~GuardedPage() { munmap (values, size); }
    void revoke() { mprotect (values, size, PROT_NONE); }
};

/** A host of one instance of the tests' plug-in: its ports, its URIDs and the last
    state it saved. */
struct Host
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                     {
                         auto& known = static_cast<Host*> (handle)->ids;
                         return known.emplace (uri, (LV2_URID) known.size() + 1).first->second;
                     }};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[2] = {&mapFeature, nullptr};

    std::unique_ptr<Instance> instance = Instance::create (48000.0, features);
    std::vector<float> controls;
    float audio[4][64] = {};
    float latency = 0.0f, freeWheel = 0.0f;

    SavedState saved;

    explicit Host (bool connectControls = true)
    {
        if (instance == nullptr)
            return;
        for (const auto& port : instance->getPorts().getControls())
            controls.push_back (port.defaultValue);
        for (std::uint32_t i = 0; i < 4; ++i)
            instance->connectPort (i, audio[i]);
        instance->connectPort (PortLayout::latency, &latency);
        instance->connectPort (PortLayout::freeWheel, &freeWheel);
        if (connectControls)
            connectControlsTo (controls.data());
    }

    void connectControlsTo (float* values)
    {
        for (size_t i = 0; i < controls.size(); ++i)
            instance->connectPort (PortLayout::firstControl + (std::uint32_t) i, values + i);
    }

    size_t indexOf (const char* symbol) const
    {
        const auto& all = instance->getPorts().getControls();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].symbol == symbol)
                return i;
        throw std::runtime_error (symbol);
    }

    float& port (const char* symbol) { return controls[indexOf (symbol)]; }

    /** The parameter's value as its port shows it. */
    float parameter (const char* symbol)
    {
        const auto& p = instance->getPorts().getControls()[indexOf (symbol)];
        return p.fromNormalised (instance->getProcessor().getParameters()[p.parameterIndex]->getValue());
    }

    /** The plug-in moving one of its parameters itself (a preset, one pushing another). */
    void setOwn (const char* symbol, float portValue)
    {
        const auto& p = instance->getPorts().getControls()[indexOf (symbol)];
        instance->getProcessor().getParameters()[p.parameterIndex]->setValueNotifyingHost (*p.toNormalised (portValue));
    }

    void save()
    {
        saved.clear();
        ASSERT_EQ (instance->save ([] (LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size, std::uint32_t type, std::uint32_t)
                                   {
                                       (*static_cast<SavedState*> (handle))[key] = {std::string (static_cast<const char*> (value), size), type};
                                       return LV2_STATE_SUCCESS; },
                                   &saved),
                   LV2_STATE_SUCCESS);
    }

    LV2_State_Status restore (const SavedState& state)
    {
        return instance->restore ([] (LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void*
                                  {
                                      const auto& from = *static_cast<const SavedState*> (handle);
                                      const auto found = from.find (key);
                                      if (found == from.end())
                                          return nullptr;
                                      *size = found->second.first.size();
                                      *type = found->second.second;
                                      *flags = LV2_STATE_IS_POD;
                                      return found->second.first.data(); },
                                  const_cast<SavedState*> (&state));
    }

    LV2_URID urid (const char* uri) { return map.map (map.handle, uri); }

    /** A restore of a chunk that ends where an unreadable page begins, with port text beside it. */
    LV2_State_Status restoreGuarded (const kelotest::GuardedBytes& chunk, const std::string& portText)
    {
        struct Keys
        {
            Host& host;
            const kelotest::GuardedBytes& chunk;
            const std::string& portText;
        } keys{*this, chunk, portText};
        return instance->restore ([] (LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void*
                                  {
                                      auto& k = *static_cast<Keys*> (handle);
                                      *flags = LV2_STATE_IS_POD;
                                      if (key == k.host.urid (Instance::chunkKeyUri))
                                      {
                                          *size = k.chunk.size();
                                          *type = k.host.urid (LV2_ATOM__Chunk);
                                          return k.chunk.data();
                                      }
                                      if (key == k.host.urid (Instance::portsKeyUri))
                                      {
                                          *size = k.portText.size() + 1;
                                          *type = k.host.urid (LV2_ATOM__String);
                                          return k.portText.c_str();
                                      }
                                      return nullptr; },
                                  &keys);
    }
};

struct Sample
{
    float first, last;
};

/** One run of a constant input of 1: the first and the last sample out. */
Sample runOnes (Host& host)
{
    std::fill (std::begin (host.audio[0]), std::end (host.audio[0]), 1.0f);
    std::fill (std::begin (host.audio[1]), std::end (host.audio[1]), 1.0f);
    host.instance->run (64);
    return {host.audio[2][0], host.audio[2][63]};
}
} // namespace lv2instance

using namespace lv2instance;

// A host that sets ports and saves before any run (a script, a deactivated plug-in)
// gets those values back through its own ports; the chunk holds only what the
// processor took. A value the plug-in set itself, under a port the host has moved
// before, comes back too, in either order of ports and state.
TEST (Lv2Instance, RestoreInEitherOrderGivesTheSavedState)
{
    Host host;
    ASSERT_NE (host.instance, nullptr);
    host.instance->activate();
    host.port ("input_gain") = -6.0f;
    host.instance->run (64);
    host.setOwn ("input_gain", -20.0f); // the plug-in's own move, the port still at -6

    host.port ("amount") = 150.0f;
    host.port ("mode") = 2.0f;
    host.save();
    EXPECT_FLOAT_EQ (host.parameter ("amount"), 100.0f) << "a port value saved before the processor took it";

    for (const auto portsFirst : {true, false})
    {
        SCOPED_TRACE (portsFirst ? "ports, then state" : "state, then ports");
        Host reopened;
        reopened.instance->activate();
        reopened.instance->run (64);
        if (portsFirst)
        {
            reopened.controls = host.controls;
            reopened.instance->run (64);
            ASSERT_EQ (reopened.restore (host.saved), LV2_STATE_SUCCESS);
        }
        else
        {
            ASSERT_EQ (reopened.restore (host.saved), LV2_STATE_SUCCESS);
            reopened.controls = host.controls;
        }
        reopened.instance->run (64);
        EXPECT_FLOAT_EQ (reopened.parameter ("amount"), 150.0f);
        EXPECT_EQ (reopened.parameter ("mode"), 2.0f);
        EXPECT_NEAR (reopened.parameter ("input_gain"), -20.0f, 1.0e-4f);
        // Later moves of the host's still reach the parameter.
        reopened.port ("input_gain") = -3.0f;
        reopened.instance->run (64);
        EXPECT_NEAR (reopened.parameter ("input_gain"), -3.0f, 1.0e-4f);
    }
}

// An empty state resets to the defaults (the state interface's reset); a chunk that
// cannot be read changes nothing and says so.
TEST (Lv2Instance, RestoreAnEmptyOrUnreadableState)
{
    Host host;
    ASSERT_NE (host.instance, nullptr);
    host.instance->activate();
    host.port ("amount") = 150.0f;
    host.instance->run (64);
    host.save();
    const auto chunkKey = host.urid (Instance::chunkKeyUri);
    const auto chunkType = host.urid (LV2_ATOM__Chunk);
    const auto& chunk = host.saved.at (chunkKey).first;
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Other"), other);
    const std::string otherDocument (static_cast<const char*> (other.getData()), other.getSize());

    struct Row
    {
        const char* name;
        std::string data;
        LV2_URID type;
        LV2_State_Status status;
    };
    const Row rows[] = {
        {"garbage", std::string (4096, 'x'), chunkType, LV2_STATE_ERR_UNKNOWN},
        {"truncated", chunk.substr (0, chunk.size() / 2), chunkType, LV2_STATE_ERR_UNKNOWN},
        {"another document", otherDocument, chunkType, LV2_STATE_ERR_UNKNOWN},
        {"empty", std::string(), chunkType, LV2_STATE_ERR_UNKNOWN},
        {"wrong type", chunk, host.urid (LV2_ATOM__String), LV2_STATE_ERR_BAD_TYPE},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (host.restore ({{chunkKey, {row.data, row.type}}}), row.status);
        host.instance->run (64);
        EXPECT_FLOAT_EQ (host.parameter ("amount"), 150.0f);
    }

    // Another plug-in's keys alone, or nothing, are no state of ours: the defaults, then
    // the host's ports as they stand, the one taken long before included.
    for (const auto& [name, state] : {std::pair{"another plug-in's keys", SavedState{{host.urid ("urn:other#state"), {"x", chunkType}}}},
                                      std::pair{"an empty map", SavedState{}}})
    {
        SCOPED_TRACE (name);
        host.setOwn ("mode", 0.0f);
        EXPECT_EQ (host.restore (state), LV2_STATE_SUCCESS);
        host.instance->run (64);
        EXPECT_FLOAT_EQ (host.parameter ("amount"), 150.0f);
        EXPECT_EQ (host.parameter ("mode"), host.port ("mode"));
        EXPECT_NEAR (host.parameter ("input_gain"), host.port ("input_gain"), 1.0e-4f);
    }
}

// A chunk the processor refuses, whether no parser may read it or it holds a value the
// processor does not take, gives an error and changes nothing: not the parameters, not
// the record of the host's ports (the port text beside it is not taken), so the next
// run() plays exactly as a twin's that never got the call. From a host thread with a
// small stack; a hang shows as the test's time limit.
TEST (Lv2Instance, ARefusedChunkChangesNothingAndSaysSo)
{
    using kelotest::stateChunkOf;
    std::string deep = "<Kelo>";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    // Port text that would make every port a move, were it taken.
    const std::string portText = "input_gain -30\namount 60\nmode 0\n";
    std::string unknownLines;
    for (int i = 0; unknownLines.size() <= Instance::maximumPortTextBytes; ++i)
        unknownLines += "unknown_port_" + std::to_string (i) + " 1\n";
    struct Refused
    {
        const char* name;
        std::string chunk, portText;
    };
    const Refused chunks[] = {
        {"a processing instruction in an element", stateChunkOf ("<K><?xml?>A"), portText},
        {"200,000 nested elements", stateChunkOf (deep), portText},
        {"no UTF-8, cut at the page", stateChunkOf ("<K a=\"\xf7").substr (0, 15), portText},
        {"no UTF-8 in our own document", stateChunkOf ("<TestState amount=\"0.2\xff\"/>"), portText},
        {"a number with a gap", stateChunkOf ("<TestState amount=\"0.3700 00047683716\"/>"), portText},
        {"Infinity", stateChunkOf ("<TestState amount=\"Infinity\"/>"), portText},
        {"out of range", stateChunkOf ("<TestState amount=\"1e300\"/>"), portText},
        {"a good chunk, its port text past the bound", stateChunkOf ("<TestState amount=\"0.25\"/>"), unknownLines + portText},
    };

    auto playedUntilNow = [] (Host& host)
    {
        host.instance->activate();
        host.port ("amount") = 150.0f;
        host.port ("input_gain") = -6.0f;
        runOnes (host);
        host.setOwn ("mode", 0.0f);        // the plug-in's own move: stays until the host moves the port
        host.port ("input_gain") = -12.0f; // a move the next run() takes
    };
    for (const auto& [name, chunk, text] : chunks)
    {
        SCOPED_TRACE (name);
        Host host, twin;
        ASSERT_NE (host.instance, nullptr);
        playedUntilNow (host);
        playedUntilNow (twin);
        std::vector<float> recorded;
        for (size_t i = 0; i < host.controls.size(); ++i)
            recorded.push_back (host.instance->getHostPortRecord()->get (i));

        const kelotest::GuardedBytes guarded (chunk);
        auto status = LV2_STATE_SUCCESS;
        ASSERT_TRUE (kelotest::runOnSmallStack ([&]
                                                { status = host.restoreGuarded (guarded, text); }));
        EXPECT_EQ (status, LV2_STATE_ERR_UNKNOWN);
        for (size_t i = 0; i < host.controls.size(); ++i)
            EXPECT_EQ (host.instance->getHostPortRecord()->get (i), recorded[i]) << host.instance->getPorts().getControls()[i].symbol;

        runOnes (host);
        runOnes (twin);
        for (int ch = 2; ch < 4; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (host.audio[ch][i], twin.audio[ch][i]);
        EXPECT_FLOAT_EQ (host.parameter ("amount"), 150.0f);
        EXPECT_EQ (host.parameter ("mode"), 0.0f);
        EXPECT_NEAR (host.parameter ("input_gain"), -12.0f, 1.0e-4f);
    }

    // The same chunk with a value the processor takes loads, and its port text with it:
    // the first line of each port counts, among unknown lines up to the bound.
    Host host;
    playedUntilNow (host);
    const kelotest::GuardedBytes good (stateChunkOf ("<TestState amount=\"0.25\"/>"));
    const auto withinBound = unknownLines.substr (0, Instance::maximumPortTextBytes - portText.size() - 40);
    EXPECT_EQ (host.restoreGuarded (good, withinBound.substr (0, withinBound.rfind ('\n') + 1) + "amount\r\n" + portText + "mode 2\n"), LV2_STATE_SUCCESS);
    EXPECT_FLOAT_EQ (host.instance->getHostPortRecord()->get (host.indexOf ("amount")), 0.0f);
    EXPECT_FLOAT_EQ (host.instance->getHostPortRecord()->get (host.indexOf ("input_gain")), -30.0f);
    EXPECT_FLOAT_EQ (host.instance->getHostPortRecord()->get (host.indexOf ("mode")), 0.0f);
}

// A host's session entry without our chunk, in the order MusE gives it: the ports set,
// a restore, then activate() and run(). Whatever the state held, the ports are the
// host's values and play from the first sample, as if there had been no restore.
TEST (Lv2Instance, AfterAnyRestoreTheNextRunPlaysThePorts)
{
    SavedState elsewhere;
    {
        // A chunk of ours at other values, its port values taken at other values too.
        Host source;
        source.instance->activate();
        source.port ("amount") = 60.0f;
        source.instance->run (64);
        source.setOwn ("input_gain", -30.0f);
        source.save();
        elsewhere = source.saved;
    }
    struct Row
    {
        const char* name;
        std::function<SavedState (Host&)> state;
        LV2_State_Status status;
    };
    const Row rows[] = {
        {"an empty map", [] (Host&)
         { return SavedState{}; },
         LV2_STATE_SUCCESS},
        {"another plug-in's keys", [] (Host& h)
         { return SavedState{{h.urid ("urn:other#state"), {"x", h.urid (LV2_ATOM__Chunk)}}}; },
         LV2_STATE_SUCCESS},
        {"our chunk without its port values", [&] (Host& h)
         {
             auto s = elsewhere;
             s.erase (h.urid (Instance::portsKeyUri));
             return s; },
         LV2_STATE_SUCCESS},
        {"our chunk, its port values other than the host's", [&] (Host&)
         { return elsewhere; },
         LV2_STATE_SUCCESS},
        {"a chunk that cannot be read", [] (Host& h)
         { return SavedState{{h.urid (Instance::chunkKeyUri), {std::string (64, 'x'), h.urid (LV2_ATOM__Chunk)}}}; },
         LV2_STATE_ERR_UNKNOWN},
    };
    const auto steady = juce::Decibels::decibelsToGain (-12.0f);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Host host;
        ASSERT_NE (host.instance, nullptr);
        host.port ("input_gain") = -12.0f;
        host.port ("amount") = 150.0f;
        EXPECT_EQ (host.restore (row.state (host)), row.status);
        host.instance->activate();
        const auto start = runOnes (host);
        EXPECT_FLOAT_EQ (start.first, steady);
        EXPECT_FLOAT_EQ (start.last, steady);
        EXPECT_FLOAT_EQ (host.parameter ("amount"), 150.0f);
        EXPECT_NEAR (host.parameter ("input_gain"), -12.0f, 1.0e-4f);
        EXPECT_EQ (host.parameter ("mode"), host.port ("mode"));
    }
}

// After a restore whose port values leave a port out, the value the host holds there is
// a move, though run() took that very value before: the port plays as the host shows it,
// not as the chunk has it. Named at the host's value, the port is no move.
TEST (Lv2Instance, APortTheRestoredPortValuesLeaveOutPlaysTheHostsValue)
{
    struct Row
    {
        const char* name;
        std::string portText;
        float plays;
    };
    const Row rows[] = {
        {"left out", "amount 100\nmode 1\n", -6.0f},
        {"named at the host's value", "input_gain -6\namount 100\nmode 1\n", -20.0f},
        {"named at another value", "input_gain -30\namount 100\nmode 1\n", -6.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Host host;
        ASSERT_NE (host.instance, nullptr);
        host.instance->activate();
        host.port ("input_gain") = -6.0f;
        host.instance->run (64);
        ASSERT_NEAR (host.parameter ("input_gain"), -6.0f, 1.0e-4f);

        const auto chunkGain = host.instance->getPorts().getControls()[host.indexOf ("input_gain")].toNormalised (-20.0f);
        ASSERT_TRUE (chunkGain.has_value());
        const kelotest::GuardedBytes chunk (kelotest::stateChunkOf ("<TestState input_gain=\"" + juce::String (*chunkGain, 9).toStdString() + "\"/>"));
        ASSERT_EQ (host.restoreGuarded (chunk, row.portText), LV2_STATE_SUCCESS);
        EXPECT_NEAR (host.parameter ("input_gain"), -20.0f, 1.0e-3f) << "the chunk's value, until run()";
        host.instance->run (64);
        EXPECT_NEAR (host.parameter ("input_gain"), row.plays, 1.0e-3f);
    }
}

// A port value that names no number (NaN, an infinity, a double past a float's range) is
// not taken, and whatever the host gives after it, an ordinary value is taken again.
TEST (Lv2Instance, AfterAnyValueThatIsNoNumberThePortFollowsTheHostAgain)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const std::vector<float> sequences[] = {{nan}, {inf}, {-inf}, {nan, inf}, {nan, -inf}, {-inf, inf}, {inf, nan, inf}};
    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE (::testing::PrintToString (sequence));
        Host host;
        ASSERT_NE (host.instance, nullptr);
        host.instance->activate();
        host.port ("amount") = 60.0f;
        host.instance->run (64);
        for (const auto value : sequence)
        {
            host.port ("amount") = value;
            host.instance->run (64);
            EXPECT_FLOAT_EQ (host.parameter ("amount"), 60.0f);
        }
        host.port ("amount") = 150.0f;
        host.instance->run (64);
        EXPECT_FLOAT_EQ (host.parameter ("amount"), 150.0f);
    }
}

// An open editor's sync with the instance: a value the host set, applied by run(),
// never goes back to the host, whether the editor's idle call comes before the host's
// port_event or after it, or the host tells the editor first. The editor's own
// changes still go out.
TEST (Lv2Instance, TheEditorNeverWritesBackWhatTheHostSet)
{
    Host host;
    ASSERT_NE (host.instance, nullptr);
    host.instance->activate();
    host.instance->run (64);
    juce::StringArray writes;
    const auto& controls = host.instance->getPorts().getControls();
    kelo::lv2::ParameterSync sync (
        host.instance->getProcessor(), host.instance->getPorts(), host.instance->getHostPortRecord(),
        [] (LV2UI_Controller controller, std::uint32_t port, std::uint32_t, std::uint32_t, const void* buffer)
        { static_cast<juce::StringArray*> (controller)->add (juce::String (port) + " = " + juce::String (*static_cast<const float*> (buffer))); },
        &writes, nullptr);
    const auto portEvent = [&] (const char* symbol)
    {
        sync.portEvent (PortLayout::firstControl + (std::uint32_t) host.indexOf (symbol), sizeof (float), 0, &host.port (symbol));
    };
    sync.drain();
    ASSERT_TRUE (writes.isEmpty());

    struct Row
    {
        const char* symbol;
        float value;
    };
    // Within the range, one the parameter rounds (a choice), one clamped.
    const Row rows[] = {{"input_gain", -12.0f}, {"amount", 150.0f}, {"mode", 2.0f}, {"mode", 0.4f}, {"amount", 400.0f}};
    enum class Order
    {
        idleFirst,
        eventFirst,
        eventBeforeRun
    };
    for (const auto order : {Order::idleFirst, Order::eventFirst, Order::eventBeforeRun})
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.symbol) + " " + juce::String (row.value) + " in order " + juce::String ((int) order));
            host.port (row.symbol) = row.value;
            if (order == Order::eventBeforeRun)
            {
                portEvent (row.symbol);
                sync.drain();
            }
            host.instance->run (64);
            if (order == Order::eventFirst)
                portEvent (row.symbol);
            sync.drain();
            if (order == Order::idleFirst)
            {
                portEvent (row.symbol);
                sync.drain();
            }
            EXPECT_EQ (writes.joinIntoString ("; "), "");
            const auto& port = controls[host.indexOf (row.symbol)];
            EXPECT_TRUE (port.standsFor (row.value, host.instance->getProcessor().getParameters()[port.parameterIndex]->getValue())) << host.parameter (row.symbol);
            // Back to the default for the next order.
            host.port (row.symbol) = port.defaultValue;
            host.instance->run (64);
            sync.drain();
            EXPECT_EQ (writes.joinIntoString ("; "), "");
        }

    // The plug-in's own change, which the host's port does not hold, goes out once.
    host.setOwn ("amount", 60.0f);
    sync.drain();
    host.instance->run (64);
    sync.drain();
    EXPECT_EQ (writes.joinIntoString ("; "), juce::String (PortLayout::firstControl + host.indexOf ("amount")) + " = " + juce::String (host.parameter ("amount")));
}

// The data at a port is the host's only within run(): activate(), deactivate(),
// save() and restore() never read it, so a host may free the buffers in between.
TEST (Lv2Instance, PortBuffersAreReadInRunAlone)
{
    Host host (false);
    ASSERT_NE (host.instance, nullptr);
    GuardedPage page;
    std::copy (host.controls.begin(), host.controls.end(), page.values);
    page.values[host.indexOf ("amount")] = 150.0f;
    host.connectControlsTo (page.values);
    host.instance->activate();
    host.instance->run (64);
    host.instance->deactivate();
    page.revoke();

    host.instance->activate();
    host.save();
    EXPECT_EQ (host.restore (host.saved), LV2_STATE_SUCCESS);
    host.instance->deactivate();
    host.instance->activate();

    host.connectControlsTo (host.controls.data());
    host.port ("amount") = 150.0f;
    host.instance->run (64);
    EXPECT_FLOAT_EQ (host.parameter ("amount"), 150.0f);
}

// Values the host gives before the first run (set before activate(), connected after
// it, or a state restored after it) are where playing starts: no glide from the
// defaults. Later moves glide.
TEST (Lv2Instance, ValuesBeforeTheFirstRunAreTheStart)
{
    const auto steady = juce::Decibels::decibelsToGain (-12.0f);
    SavedState quieter;
    {
        Host source;
        source.setOwn ("input_gain", -12.0f);
        source.save();
        quieter = source.saved;
    }
    enum class Given
    {
        beforeActivate,
        connectedAfterActivate,
        restoredAfterActivate
    };
    for (const auto given : {Given::beforeActivate, Given::connectedAfterActivate, Given::restoredAfterActivate})
    {
        SCOPED_TRACE ((int) given);
        Host host (given != Given::connectedAfterActivate);
        ASSERT_NE (host.instance, nullptr);
        if (given != Given::restoredAfterActivate)
            host.port ("input_gain") = -12.0f;
        host.instance->activate();
        if (given == Given::connectedAfterActivate)
            host.connectControlsTo (host.controls.data());
        if (given == Given::restoredAfterActivate)
        {
            ASSERT_EQ (host.restore (quieter), LV2_STATE_SUCCESS);
        }
        const auto start = runOnes (host);
        EXPECT_FLOAT_EQ (start.first, steady);
        EXPECT_FLOAT_EQ (start.last, steady);

        host.port ("input_gain") = -3.0f;
        const auto moved = runOnes (host);
        EXPECT_LT (moved.first, 0.3f) << "a later move glides";
        EXPECT_GT (moved.last, moved.first);
    }
}

// The free-wheel port is the host's switch to offline processing, both ways.
TEST (Lv2Instance, FreeWheelSwitchesOfflineProcessing)
{
    Host host;
    ASSERT_NE (host.instance, nullptr);
    host.instance->activate();
    host.instance->run (64);
    EXPECT_FALSE (host.instance->getProcessor().isNonRealtime());
    host.freeWheel = 1.0f;
    host.instance->run (64);
    EXPECT_TRUE (host.instance->getProcessor().isNonRealtime());
    host.freeWheel = 0.0f;
    host.instance->run (64);
    EXPECT_FALSE (host.instance->getProcessor().isNonRealtime());
}

// The host's time:Position reaches the processor's play head, carried on over the
// samples played; without the transport port there is no play head at all.
TEST (Lv2Instance, TransportPortIsThePlayHead)
{
    Host host;
    ASSERT_NE (host.instance, nullptr);
    host.instance->activate();
    host.instance->run (64);
    EXPECT_EQ (host.instance->getProcessor().getPlayHead(), nullptr);

    alignas (8) std::uint8_t events[1024];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &host.map);
    const auto clear = [&]
    {
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_set_buffer (&forge, events, sizeof (events));
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        lv2_atom_forge_pop (&forge, &sequence);
    };
    const auto send = [&] (std::initializer_list<std::pair<const char*, double>> fields)
    {
        lv2_atom_forge_set_buffer (&forge, events, sizeof (events));
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, host.urid (LV2_TIME__Position));
        for (const auto& [uri, value] : fields)
        {
            lv2_atom_forge_key (&forge, host.urid (uri));
            if (std::string (uri) == LV2_TIME__frame || std::string (uri) == LV2_TIME__bar)
                lv2_atom_forge_long (&forge, (std::int64_t) value);
            else if (std::string (uri) == LV2_TIME__beatUnit)
                lv2_atom_forge_int (&forge, (std::int32_t) value);
            else
                lv2_atom_forge_float (&forge, (float) value);
        }
        lv2_atom_forge_pop (&forge, &object);
        lv2_atom_forge_pop (&forge, &sequence);
        host.instance->run (64);
        // The host empties the sequence after the run.
        clear();
    };
    clear();
    host.instance->connectPort (host.instance->getPorts().getTransportPort(), events);
    auto* playHead = host.instance->getProcessor().getPlayHead();
    ASSERT_NE (playHead, nullptr);
    host.instance->run (64);
    EXPECT_FALSE (playHead->getPosition().hasValue()) << "nothing before the host's first position";

    send ({{LV2_TIME__beatsPerMinute, 90.0},
           {LV2_TIME__speed, 1.0},
           {LV2_TIME__frame, 96000.0},
           {LV2_TIME__bar, 2.0},
           {LV2_TIME__barBeat, 3.5},
           {LV2_TIME__beatsPerBar, 4.0},
           {LV2_TIME__beatUnit, 4.0}});
    auto position = playHead->getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (position->getBpm(), 90.0);
    EXPECT_TRUE (position->getIsPlaying());
    EXPECT_EQ (*position->getTimeInSamples(), 96064);
    ASSERT_TRUE (position->getTimeSignature().hasValue());
    EXPECT_EQ (position->getTimeSignature()->numerator, 4);
    EXPECT_EQ (position->getTimeSignature()->denominator, 4);
    EXPECT_DOUBLE_EQ (*position->getPpqPosition(), 2 * 4 + 3.5 + 64 * 1.5 / 48000.0);

    // Carried on across a bar line, until the host says otherwise.
    for (int i = 0; i < 375; ++i) // three quarters of a beat at 90 BPM
        host.instance->run (64);
    position = playHead->getPosition();
    EXPECT_EQ (*position->getTimeInSamples(), 96064 + 375 * 64);
    EXPECT_EQ (*position->getBarCount(), 3);
    EXPECT_DOUBLE_EQ (*position->getPpqPositionOfLastBarStart(), 12.0);

    send ({{LV2_TIME__beatsPerMinute, 140.0}, {LV2_TIME__speed, 0.0}});
    position = playHead->getPosition();
    EXPECT_EQ (position->getBpm(), 140.0);
    EXPECT_FALSE (position->getIsPlaying());
    const auto stopped = *position->getTimeInSamples();
    host.instance->run (64);
    EXPECT_EQ (*playHead->getPosition()->getTimeInSamples(), stopped);

    host.instance->connectPort (host.instance->getPorts().getTransportPort(), nullptr);
    EXPECT_EQ (host.instance->getProcessor().getPlayHead(), nullptr);
}

// Untouched ports leave every parameter at exactly its own default.
TEST (Lv2Instance, DefaultPortsGiveExactlyTheDefaults)
{
    Host host;
    ASSERT_NE (host.instance, nullptr);
    host.instance->activate();
    host.instance->run (64);
    for (auto* parameter : host.instance->getProcessor().getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (64);
}
