#include "StubProcessor.h"

#include "products/lv2/Lv2ParameterSync.h"

#include "dsp/ParameterBuilders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lv2sync
{
using kelo::lv2::ControlPort;
using kelo::lv2::HostPortRecord;
using kelo::lv2::ParameterSync;
using kelo::lv2::PortLayout;

class SyncedParameters final : public StubProcessor
{
public:
    SyncedParameters()
        : StubProcessor ("Synced parameters")
    {
        addParameter (zufx::makeLinearGainParameter ({"input_gain", 1}, "Input Gain", zufx::gainToShortText).release());
        addParameter (new zufx::FloatParameter ({"amount", 1}, "Amount", {0.5f, 2.0f}, 1.0f, zufx::makeAttributes ("%", zufx::percentToIntegerText), zufx::HostScale::percent));
        addParameter (new juce::AudioParameterChoice ({"mode", 1}, "Mode", {"Soft", "Hard", "Loud"}, 1));
    }
};

/** The host's side of one UI: what it was written and touched, in order, as text
    ("grab amount", "amount = 150", "release amount"), and the sync between. The
    host has told the UI its every port at the defaults, as hosts do when a UI opens. */
class Lv2ParameterSync : public ::testing::Test
{
protected:
    SyncedParameters processor;
    const PortLayout ports{processor};
    juce::StringArray events;
    LV2UI_Touch touch{this, [] (LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed)
                      {
                          auto& self = *static_cast<Lv2ParameterSync*> (handle);
                          self.events.add ((grabbed ? "grab " : "release ") + self.control (port).symbol);
                      }};
    // The instance's record of the host's ports, which run() keeps.
    const std::shared_ptr<HostPortRecord> record = std::make_shared<HostPortRecord> (ports);
    ParameterSync sync{processor, ports, record, write, this, &touch};

    Lv2ParameterSync()
    {
        for (const auto& port : ports.getControls())
            hostSends (port.symbol.toRawUTF8(), port.defaultValue);
        sync.drain();
    }

    static void write (LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        auto& self = *static_cast<Lv2ParameterSync*> (controller);
        ASSERT_EQ (size, sizeof (float));
        ASSERT_EQ (format, 0u);
        self.events.add (self.control (port).symbol + " = " + juce::String (*static_cast<const float*> (buffer)));
    }

    const ControlPort& control (std::uint32_t port) const { return *ports.controlForPort (port); }

    std::uint32_t portOf (const char* symbol) const
    {
        for (size_t i = 0; i < ports.getControls().size(); ++i)
            if (ports.getControls()[i].symbol == symbol)
                return PortLayout::firstControl + (std::uint32_t) i;
        throw std::runtime_error (symbol);
    }

    juce::AudioProcessorParameter& parameter (const char* symbol)
    {
        return *processor.getParameters()[control (portOf (symbol)).parameterIndex];
    }

    /** The port value that shows the parameter now. */
    float shown (const char* symbol) { return control (portOf (symbol)).fromNormalised (parameter (symbol).getValue()); }

    void hostSends (const char* symbol, float value) { sync.portEvent (portOf (symbol), sizeof (float), 0, &value); }

    /** The events since the last call, one line each. */
    juce::String drained()
    {
        sync.drain();
        const auto text = events.joinIntoString ("\n");
        events.clear();
        return text;
    }
};

TEST_F (Lv2ParameterSync, AnEditorMoveReachesTheHostInsideOneTouch)
{
    auto& amount = parameter ("amount");
    EXPECT_EQ (drained(), "") << "the defaults the host sent are nothing to write";

    // A drag over three idle calls: every value inside the touch, the last before its end.
    amount.beginChangeGesture();
    amount.setValueNotifyingHost (0.5f);
    amount.setValueNotifyingHost (0.6f);
    EXPECT_EQ (drained(), "grab amount\namount = " + juce::String (shown ("amount")));
    amount.setValueNotifyingHost (0.7f);
    // The host echoes an earlier write late: the editor keeps the control it holds.
    hostSends ("amount", 125.0f);
    EXPECT_EQ (drained(), "amount = " + juce::String (shown ("amount")));
    EXPECT_FLOAT_EQ (amount.getValue(), 0.7f);
    amount.setValueNotifyingHost (0.8f);
    amount.endChangeGesture();
    EXPECT_EQ (drained(), "amount = " + juce::String (shown ("amount")) + "\nrelease amount");
    EXPECT_EQ (drained(), "");

    // A gesture that moves nothing (a double-click) is a touch and no write; one begun
    // and ended between two idle calls is still a touch around its value.
    amount.beginChangeGesture();
    amount.endChangeGesture();
    EXPECT_EQ (drained(), "grab amount\nrelease amount");
    amount.beginChangeGesture();
    amount.setValueNotifyingHost (0.25f);
    amount.endChangeGesture();
    EXPECT_EQ (drained(), "grab amount\namount = " + juce::String (shown ("amount")) + "\nrelease amount");
}

TEST_F (Lv2ParameterSync, AHostValueMovesItsParameterAndNeverGoesBack)
{
    struct Case
    {
        const char* symbol;
        float value;
    };
    // A value within the range, one the parameter rounds (a choice), one clamped.
    const Case cases[] = {{"amount", 150.0f}, {"input_gain", -12.0f}, {"mode", 1.7f}, {"amount", 400.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.symbol) + " " + juce::String (c.value));
        hostSends (c.symbol, c.value);
        EXPECT_EQ (drained(), "");
        EXPECT_FLOAT_EQ (parameter (c.symbol).getValue(), *control (portOf (c.symbol)).toNormalised (c.value));
        // The host repeating itself, or sending the value the parameter shows, is no move.
        const auto taken = parameter (c.symbol).getValue();
        hostSends (c.symbol, c.value);
        EXPECT_EQ (drained(), "");
        hostSends (c.symbol, shown (c.symbol));
        EXPECT_EQ (drained(), "");
        EXPECT_EQ (parameter (c.symbol).getValue(), taken);
    }
}

TEST_F (Lv2ParameterSync, AChangeThePluginMakesItselfReachesTheHost)
{
    // A preset, then a filter pushing the other: no gesture, each port once, in order.
    parameter ("mode").setValueNotifyingHost (1.0f);
    parameter ("input_gain").setValueNotifyingHost (0.25f);
    parameter ("amount").setValueNotifyingHost (0.9f);
    EXPECT_EQ (drained(), "mode = " + juce::String (2.0f) + "\ninput_gain = " + juce::String (shown ("input_gain")) + "\namount = " + juce::String (shown ("amount")));

    // Set back to what the host holds before the idle call: nothing to tell.
    parameter ("mode").setValueNotifyingHost (0.0f);
    parameter ("mode").setValueNotifyingHost (1.0f);
    EXPECT_EQ (drained(), "");

    // Set back to the value before a write the host has not taken yet: told again.
    parameter ("amount").setValueNotifyingHost (0.2f);
    EXPECT_EQ (drained(), "amount = " + juce::String (shown ("amount")));
    parameter ("amount").setValueNotifyingHost (0.9f);
    EXPECT_EQ (drained(), "amount = " + juce::String (shown ("amount")));
}

// run() applies the host's values before its record follows: an idle call between
// the two leaves the parameter until the record has it, and writes nothing.
TEST_F (Lv2ParameterSync, AnIdleCallWhileRunTakesTheHostsValuesWritesNothing)
{
    struct Case
    {
        const char* symbol;
        float value;
    };
    const Case cases[] = {{"amount", 150.0f}, {"input_gain", -12.0f}, {"mode", 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.symbol);
        const auto index = (size_t) (portOf (c.symbol) - PortLayout::firstControl);
        record->beginTaking();
        parameter (c.symbol).setValueNotifyingHost (*control (portOf (c.symbol)).toNormalised (c.value));
        EXPECT_EQ (drained(), "");
        record->set (index, c.value);
        record->endTaking();
        EXPECT_EQ (drained(), "");
        hostSends (c.symbol, c.value);
        EXPECT_EQ (drained(), "");
    }
}

TEST (Lv2ParameterSyncOpening, WhatTheHostHasNotSeenIsWrittenOverItsPort)
{
    // A preset chosen while no UI was open: the host's ports still hold the defaults.
    SyncedParameters processor;
    const PortLayout ports (processor);
    auto& amount = *processor.getParameters()[1];
    auto& mode = *processor.getParameters()[2];
    amount.setValueNotifyingHost (0.9f);
    std::vector<std::pair<std::uint32_t, float>> writes;
    const auto record = std::make_shared<HostPortRecord> (ports);
    // A port no restore named: its value is the host's next, whatever the plug-in holds.
    record->forget (2);
    mode.setValueNotifyingHost (0.0f);
    ParameterSync sync (
        processor, ports, record, [] (LV2UI_Controller controller, std::uint32_t port, std::uint32_t, std::uint32_t, const void* buffer)
        { static_cast<decltype (writes)*> (controller)->emplace_back (port, *static_cast<const float*> (buffer)); },
        &writes, nullptr);
    sync.drain();
    using Writes = std::vector<std::pair<std::uint32_t, float>>;
    EXPECT_EQ (writes, Writes ({{PortLayout::firstControl + 1, ports.getControls()[1].fromNormalised (amount.getValue())}}));

    // The host's word on each port as the UI opens: the defaults, which it held, move
    // nothing; the port not known takes the host's value.
    writes.clear();
    for (size_t i = 0; i < ports.getControls().size(); ++i)
    {
        const auto value = ports.getControls()[i].defaultValue;
        sync.portEvent (PortLayout::firstControl + (std::uint32_t) i, sizeof (float), 0, &value);
    }
    sync.drain();
    EXPECT_TRUE (writes.empty());
    EXPECT_FLOAT_EQ (amount.getValue(), 0.9f);
    EXPECT_EQ (mode.getValue(), mode.getDefaultValue());

    // Once the processor goes, its changes are no longer followed.
    sync.detach();
    amount.setValueNotifyingHost (0.1f);
    sync.drain();
    EXPECT_TRUE (writes.empty());
}

// The host's values on its GUI thread and the plug-in's own on another while idle
// calls drain: the host ends up holding the plug-in's last value, and none of its
// own comes back.
TEST_F (Lv2ParameterSync, ValuesFromOtherThreadsArriveWhole)
{
    constexpr int rounds = 2000;
    std::atomic<int> running{2};
    std::thread plugin ([&]
                        {
                            for (int i = 0; i <= rounds; ++i)
                                parameter ("amount").setValueNotifyingHost ((float) i / rounds);
                            --running; });
    std::thread host ([&]
                      {
                          for (int i = 0; i <= rounds; ++i)
                              hostSends ("input_gain", -60.0f + 60.0f * (float) i / rounds);
                          --running; });
    juce::StringArray all;
    while (running > 0)
        all.addLines (drained());
    plugin.join();
    host.join();
    all.addLines (drained());
    all.removeEmptyStrings();

    ASSERT_FALSE (all.isEmpty());
    EXPECT_EQ (all[all.size() - 1], "amount = " + juce::String (shown ("amount")));
    EXPECT_FLOAT_EQ (parameter ("amount").getValue(), 1.0f);
    for (const auto& line : all)
        EXPECT_TRUE (line.startsWith ("amount = ")) << line;
    EXPECT_FLOAT_EQ (parameter ("input_gain").getValue(), *control (portOf ("input_gain")).toNormalised (0.0f));
}
} // namespace lv2sync
