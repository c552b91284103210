/*
 * Checks how a processor's parameters become LV2 control ports, how port values convert to
 * normalised parameter values and back, what the Turtle text says of the ports, and which block
 * length an instance takes from a host's options. The port tests build a Parameters processor, lay
 * it out with PortLayout and look controls up by symbol through port(). Expected values mostly
 * stand in tables of rows, with a trace or message that tells which row failed. The block length
 * test needs no processor: it maps URIs through a small UridMap and hands hand-built option arrays
 * to Instance.
 */
#include "StubProcessor.h"

#include "products/lv2/Lv2Instance.h"
#include "products/lv2/Lv2Ports.h"
#include "products/lv2/Lv2Turtle.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <cmath>
#include <map>

using kelo::lv2::ControlPort;
using kelo::lv2::PortLayout;

namespace lv2ports
{
/** A processor with one parameter of every kind a deliverable has. */
class Parameters final : public StubProcessor
{
public:
    // The id of the first parameter can be replaced, which lets a test offer PortLayout an id it
    // must refuse.
    explicit Parameters (const char* gainId = "input_gain")
        : StubProcessor ("Parameters")
    {
        // The processor takes ownership of what it is given, hence release(). The order of these
        // calls sets the parameter indices, and the rows of the first test follow the same order.
        addParameter (zufx::makeLinearGainParameter ({gainId, 1}, "Input Gain", zufx::gainToShortText).release());
        // Held as a factor from 0.5 to 2.0 but offered to hosts in percent, so its port is
        // expected to run from 50 to 200 with 100 as default.
        addParameter (new zufx::FloatParameter ({"amount", 1}, "Amount", {0.5f, 2.0f}, 1.0f, zufx::makeAttributes ("%", zufx::percentToIntegerText), zufx::HostScale::percent));
        addParameter (zufx::makeFrequencyParameter ({"freq", 1}, "Frequency", 1000.0f).release());
        addParameter (new zufx::FloatParameter ({"trim", 1}, "Trim", {-12.0f, 12.0f}, 0.0f, zufx::makeAttributes ("dB", zufx::signedShortText)));
        // Three choices lie at the normalised values 0, 0.5 and 1; the default index 1 is "Hard",
        // at 0.5.
        addParameter (new juce::AudioParameterChoice ({"mode", 1}, "Mode", {"Soft", "Hard", "Loud"}, 1));
        addParameter (new juce::AudioParameterBool ({"post", 1}, "Post", true));
        addParameter (new zufx::FloatParameter ({"focus", 1}, "Focus", zufx::makeLogRange (1.0f, 10.0f), 5.2f, juce::AudioParameterFloatAttributes().withLabel ("kHz")));
        // The pointer is kept as well as handed over, because getBypassParameter() has to return
        // this same object. Its port is expected under the enable symbol with the opposite sense:
        // default on, while the bypass is off.
        addParameter (bypass = new juce::AudioParameterBool ({"hostBypass", 1}, "Bypass", false));
    }

    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

private:
    // Not owned: the processor deletes it with its other parameters.
    juce::AudioParameterBool* bypass = nullptr;
};

// Finds a control by its symbol. The reference points into the layout's own list, so the layout
// must outlive it.
const ControlPort& port (const PortLayout& layout, const char* symbol)
{
    for (const auto& p : layout.getControls())
        if (p.symbol == symbol)
            return p;
    // There is no control to refer to, so an unknown symbol ends the test with its name as the
    // message.
    throw std::runtime_error (symbol);
}
} // namespace lv2ports

using namespace lv2ports;

// Every parameter is one port, in parameter order after the fixed ports, in the units
// its text shows: a gain factor in dB down to the silence floor, a fraction in %.
TEST (Lv2Ports, DescribeEveryParameterInItsShownUnits)
{
    Parameters processor;
    const PortLayout layout (processor);
    // Has to stop the test on failure, since the loop below indexes one control for each of the
    // eight rows.
    ASSERT_EQ (layout.getControls().size(), 8u);
    // The transport comes after the controls, so theirs keep their indices.
    EXPECT_EQ (layout.getTransportPort(), PortLayout::firstControl + 8);
    EXPECT_EQ (layout.getNumPorts(), PortLayout::firstControl + 9);
    // The port just before the controls and the transport port just after them have no control.
    // The two ends are compared by address, so the lookup must return the layout's own entries,
    // not copies.
    EXPECT_EQ (layout.controlForPort (PortLayout::firstControl - 1), nullptr);
    EXPECT_EQ (layout.controlForPort (PortLayout::firstControl), &layout.getControls().front());
    EXPECT_EQ (layout.controlForPort (PortLayout::firstControl + 7), &layout.getControls().back());
    EXPECT_EQ (layout.controlForPort (PortLayout::firstControl + 8), nullptr);

    struct Row
    {
        const char* symbol;
        float minimum, maximum, defaultValue;
        ControlPort::Kind kind;
        bool logarithmic;
        // The part of the unit's URI after the "#"; the choice and the two switches expect none.
        const char* unit;
    };
    // The row number serves as the parameter index too, so a parameter added to the processor
    // needs its row at the same place.
    const Row rows[] = {
        {"input_gain", -100.0f, 12.0f, 0.0f, ControlPort::Kind::continuous, false, "db"},
        {"amount", 50.0f, 200.0f, 100.0f, ControlPort::Kind::continuous, false, "pc"},
        {"freq", 20.0f, 20000.0f, 1000.0f, ControlPort::Kind::continuous, true, "hz"},
        {"trim", -12.0f, 12.0f, 0.0f, ControlPort::Kind::continuous, false, "db"},
        {"mode", 0.0f, 2.0f, 1.0f, ControlPort::Kind::enumeration, false, ""},
        {"post", 0.0f, 1.0f, 1.0f, ControlPort::Kind::toggled, false, ""},
        {"focus", 1.0f, 10.0f, 5.2f, ControlPort::Kind::continuous, true, "khz"},
        {PortLayout::enableSymbol, 0.0f, 1.0f, 1.0f, ControlPort::Kind::toggled, false, ""},
    };
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = rows[i];
        const auto& p = layout.getControls()[i];
        SCOPED_TRACE (row.symbol);
        EXPECT_EQ (p.symbol, row.symbol);
        EXPECT_EQ (p.parameterIndex, (int) i);
        // The way from parameter to port: "freq" is parameter 2 and so sits at firstControl + 2.
        EXPECT_EQ (layout.portForParameter ((int) i), (int) (PortLayout::firstControl + i));
        EXPECT_NEAR (p.minimum, row.minimum, 1.0e-3f);
        EXPECT_NEAR (p.maximum, row.maximum, 0.05f); // +12 dB is 3.981072, 12.04 dB
        // The default as a host shows it, and it gives the parameter's own default exactly.
        EXPECT_EQ (p.defaultValue, row.defaultValue);
        // Compared without tolerance, so a host that writes the default back does not move the
        // parameter, not even on the logarithmic "focus" with its 5.2.
        EXPECT_EQ (p.toNormalised (p.defaultValue), processor.getParameters()[(int) i]->getDefaultValue());
        EXPECT_EQ (p.kind, row.kind);
        EXPECT_EQ (p.logarithmic, row.logarithmic);
        EXPECT_EQ (PortLayout::unitUri (p.label).fromLastOccurrenceOf ("#", false, false), row.unit);
    }
    EXPECT_EQ (port (layout, "enabled").role, ControlPort::Role::enable);
    // Stops here on a wrong count, because the next lines read the third point. A point's value is
    // the index of its choice, so "Loud" is 2.
    ASSERT_EQ (port (layout, "mode").scalePoints.size(), 3u);
    EXPECT_EQ (port (layout, "mode").scalePoints[2].label, "Loud");
    EXPECT_EQ (port (layout, "mode").scalePoints[2].value, 2.0f);
}

// Port values to the normalised values a host's automation would send, against
// values worked out by hand; out of range clamps, not-a-number is no value.
TEST (Lv2Ports, ConvertPortValuesToNormalised)
{
    Parameters processor;
    const PortLayout layout (processor);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* symbol;
        float portValue;
        float normalised; // NaN: ignored
    };
    // Worked by hand: amount 125 % is the factor 1.25, and (1.25 - 0.5) / 1.5 = 0.5; trim 6 dB is
    // (6 + 12) / 24 = 0.75; mode 1.4 goes to choice 1 of 0 to 2, so 0.5. The middle frequency is
    // the square root of 20 * 20000.
    const Row rows[] = {
        {"input_gain", 0.0f, 0.5f}, // unity sits at the centre
        {"input_gain", -100.0f, 0.0f},
        {"input_gain", -1000.0f, 0.0f},
        {"input_gain", 99.0f, 1.0f},
        {"input_gain", nan, nan},
        {"amount", 50.0f, 0.0f},
        {"amount", 125.0f, 0.5f},
        {"amount", 1.0e9f, 1.0f},
        {"freq", 632.455532f, 0.5f}, // the geometric middle of 20 Hz .. 20 kHz
        {"trim", 6.0f, 0.75f},
        {"mode", 1.4f, 0.5f},
        {"mode", 2.0f, 1.0f},
        {"mode", -3.0f, 0.0f},
        {"post", 0.0f, 0.0f},
        {"post", 1.0f, 1.0f},
        {"enabled", 1.0f, 0.0f}, // enabled: not bypassed
        {"enabled", 0.0f, 1.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.symbol) + " " + juce::String (row.portValue));
        const auto normalised = port (layout, row.symbol).toNormalised (row.portValue);
        // NaN equals nothing, itself included, so the rows that expect no value need isnan rather
        // than a comparison.
        if (std::isnan (row.normalised))
        {
            EXPECT_FALSE (normalised.has_value());
            continue;
        }
        // Guards the dereference below, which needs a value to be there.
        ASSERT_TRUE (normalised.has_value());
        EXPECT_NEAR (*normalised, row.normalised, 1.0e-5f);
    }

    // And back: every port value in range reads back as itself.
    for (const auto& p : layout.getControls())
        for (const auto fraction : {0.0f, 0.3f, 0.5f, 1.0f})
        {
            // Spaced evenly in port units on logarithmic ports too: 0.3 of "freq" is 20 + 0.3 *
            // 19980 = 6014 Hz.
            auto value = p.minimum + fraction * (p.maximum - p.minimum);
            // Choices and switches hold whole numbers only: 0.3 of "mode" is 0.6 and becomes 1,
            // which can then read back as itself.
            if (p.kind != ControlPort::Kind::continuous)
                value = std::round (value);
            SCOPED_TRACE (p.symbol + " " + juce::String (value));
            // The tolerance is 0.001 up to a magnitude of 1 and grows with the value beyond it, to
            // 20 at 20000, as float error does.
            EXPECT_NEAR (p.fromNormalised (*p.toNormalised (value)), value, 1.0e-3f * std::max (1.0f, std::abs (value)));
        }
}

// The one test of whether a host's port value needs taking: a value that shows the
// parameter as it is, by either way of the round trip, stands for it; a neighbour
// a step away, or no number, does not.
TEST (Lv2Ports, APortValueStandsForTheParameterItShows)
{
    Parameters processor;
    const PortLayout layout (processor);
    const auto& gain = port (layout, "input_gain");
    const auto& amount = port (layout, "amount");
    const auto& mode = port (layout, "mode");
    const auto normalisedGain = 0.3f;
    // Goes from the parameter to the port first, so the gain rows start from a value a host would
    // have been shown for 0.3.
    const auto shownGain = gain.fromNormalised (normalisedGain);
    struct Row
    {
        const ControlPort& port;
        float portValue, normalised;
        bool standsFor;
    };
    // Amount 125 matches 0.5 exactly, while 0.5001 is the factor 1.25015, or 125.015 %, and no
    // longer matches. Mode 1 is 1 / 2 = 0.5, so mode 2 is a different choice.
    const Row rows[] = {
        {gain, gain.defaultValue, gain.defaultNormalised, true},
        {gain, shownGain, normalisedGain, true},
        {gain, std::nextafter (shownGain, 0.0f), normalisedGain, true}, // an ulp of the way back
        {gain, shownGain + 0.01f, normalisedGain, false},
        {gain, std::numeric_limits<float>::quiet_NaN(), normalisedGain, false},
        {amount, 125.0f, 0.5f, true},
        {amount, 125.0f, 0.5001f, false},
        {mode, 1.0f, 0.5f, true},
        {mode, 2.0f, 0.5f, false},
    };
    for (const auto& row : rows)
    {
        // Nine decimals, so that rows a tiny float step apart can be told apart in a failure.
        SCOPED_TRACE (row.port.symbol + " " + juce::String (row.portValue, 9));
        EXPECT_EQ (row.port.standsFor (row.portValue, row.normalised), row.standsFor);
    }
}

TEST (Lv2Ports, RefuseParametersThatCannotBePorts)
{
    EXPECT_TRUE (PortLayout::isValidSymbol ("dyn_comp_color"));
    // One broken rule each: no character at all, a digit first, a space, a letter outside ASCII, a
    // hyphen.
    for (const auto* symbol : {"", "9lives", "two words", "ümlaut", "a-b"})
        EXPECT_FALSE (PortLayout::isValidSymbol (symbol)) << symbol;

    Parameters badId ("input gain");
    // The braces make a temporary. With parentheses the statement would declare a variable named
    // badId instead of passing it in.
    EXPECT_THROW (PortLayout{badId}, std::invalid_argument);
    // Well formed as a symbol, but the name already belongs to one of the layout's own ports.
    Parameters reserved ("latency");
    EXPECT_THROW (PortLayout{reserved}, std::invalid_argument);
}

// The turtle's numbers read back as the same floats, and its strings stay strings.
TEST (Lv2Ports, WriteTurtleLiterals)
{
    for (const auto value : {0.0f, 1.0f, -100.0f, 12.0411997f, 0.1f, 1.0e-5f, 3.98107171f})
    {
        const auto text = kelo::lv2::Turtle::number (value);
        // A point or an exponent keeps Turtle from reading the number as an integer.
        EXPECT_TRUE (text.containsAnyOf (".e")) << text;
        // Exact equality: the text must carry enough digits to give back the same float, 0.1f
        // included.
        EXPECT_EQ (std::strtof (text.toRawUTF8(), nullptr), value) << text;
    }
    EXPECT_EQ (kelo::lv2::Turtle::quoted ("a \"b\" \\ c"), "\"a \\\"b\\\" \\\\ c\"");
}

// Numbers as hosts' readers take them: no exponent where plain digits are as short.
TEST (Lv2Ports, WriteTurtleNumbersPlainly)
{
    // 20000 as 2e+04 would be no shorter than its digits, so it stays plain; 0.00001 is longer
    // than 1e-05, so that one keeps its exponent.
    const std::pair<float, const char*> rows[] = {
        {100.0f, "100.0"},
        {-100.0f, "-100.0"},
        {20000.0f, "20000.0"},
        {192000.0f, "192000.0"},
        {0.5f, "0.5"},
        {5.2f, "5.2"},
        {1.0e-5f, "1e-05"},
    };
    for (const auto& [value, text] : rows)
        EXPECT_EQ (kelo::lv2::Turtle::number (value), text);
}

// The ports that are the host's alone say so, and those a host may leave alone are
// optional: the right input (a mono host), the transport (hosts without one).
TEST (Lv2Ports, DescribeTheHostsPortsInTheTurtle)
{
    Parameters processor;
    const PortLayout layout (processor);
    kelo::lv2::BundleDescription bundle;
    bundle.uri = "urn:test";
    bundle.binary = "test.so";
    const auto text = kelo::lv2::Turtle::plugin (bundle, layout);
    // Cuts out the text of one port: finds its symbol, goes back to the nearest opening bracket
    // and on to the closing one. Both are matched with their indentation, so a change to the
    // layout of the Turtle text has to be followed here. An unknown symbol gives an empty block.
    const auto block = [&text] (const char* symbol)
    {
        const auto at = text.indexOf ("lv2:symbol \"" + juce::String (symbol) + "\"");
        if (at < 0)
            return juce::String();
        const auto start = text.substring (0, at).lastIndexOf ("    [\n");
        return text.substring (start, text.indexOf (at, "\n    ]"));
    };
    EXPECT_TRUE (block ("in_r").contains ("lv2:connectionOptional"));
    EXPECT_FALSE (block ("in_l").contains ("lv2:connectionOptional"));
    EXPECT_TRUE (block ("freewheel").contains ("pprops:notOnGUI"));
    EXPECT_TRUE (block ("freewheel").contains ("lv2:designation lv2:freeWheeling"));
    EXPECT_TRUE (block ("latency").contains ("pprops:notOnGUI"));

    const auto transport = block (PortLayout::transportSymbol);
    for (const auto* expected : {"atom:AtomPort", "atom:bufferType atom:Sequence", "atom:supports time:Position", "lv2:connectionOptional"})
        EXPECT_TRUE (transport.contains (expected)) << expected;
    // Hosts connect ports by this index, so the text and the layout must agree on it.
    EXPECT_TRUE (transport.contains ("lv2:index " + juce::String (layout.getTransportPort()) + " ;"));
    EXPECT_TRUE (block ("focus").contains ("units:unit <http://lv2plug.in/ns/extensions/units#khz>"));
}

namespace lv2ports
{
// A host's URI map in small: a new URI gets the next number from 1 up, a known one keeps its
// number. 0 is not given out, as LV2 keeps it for "no URID". The feature holds this object's
// address, so a copy would still use the ids of the original.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature{this, [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                         {
                             auto& map = static_cast<UridMap*> (handle)->ids;
                             return map.emplace (uri, (LV2_URID) map.size() + 1).first->second;
                         }};
};
} // namespace lv2ports

// Hosts pass the block length as integers of any width, some none at all.
TEST (Lv2Ports, ReadBlockLengthOptionsOfAnyWidth)
{
    UridMap urids;
    const auto key = urids.feature.map (urids.feature.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto nominalKey = urids.feature.map (urids.feature.handle, LV2_BUF_SIZE__nominalBlockLength);
    const auto intType = urids.feature.map (urids.feature.handle, LV2_ATOM__Int);
    const auto longType = urids.feature.map (urids.feature.handle, LV2_ATOM__Long);
    const auto floatType = urids.feature.map (urids.feature.handle, LV2_ATOM__Float);

    // The rows point at these variables, so they have to live until the last row has been read.
    const std::int32_t int256 = 256;
    const std::int32_t zero = 0;
    const std::int64_t long1024 = 1024, huge = 1 << 20, negative = -5;
    const float float512 = 512.0f;
    struct Row
    {
        LV2_URID key, type;
        std::uint32_t size;
        const void* value;
        int expected;
    };
    const auto fallback = kelo::lv2::Instance::defaultBlockLength;
    // The value 1 << 20 is cut to the largest length. A negative or zero length, a float, or a
    // size that does not fit the type (3 bytes for an Int) gives the default.
    const Row rows[] = {
        {key, intType, 4, &int256, 256},
        {key, longType, 8, &long1024, 1024},
        {nominalKey, intType, 4, &int256, 256},
        {key, longType, 8, &huge, kelo::lv2::Instance::largestBlockLength},
        {key, longType, 8, &negative, fallback},
        {key, intType, 4, &zero, fallback}, // a run would never advance
        {key, floatType, 4, &float512, fallback},
        {key, intType, 3, &int256, fallback},
    };
    for (const auto& row : rows)
    {
        // LV2 puts the size before the type, the other way round from Row; both are 32-bit
        // integers, so the compiler would not notice a swap. The entry with key 0 and no value
        // ends the list.
        const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, row.key, row.size, row.type, row.value}, {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options)};
        const LV2_Feature mapFeature{LV2_URID__map, &urids.feature};
        const LV2_Feature* features[] = {&optionsFeature, &mapFeature, nullptr};
        EXPECT_EQ (kelo::lv2::Instance::blockLengthFromOptions (features, &urids.feature), row.expected) << row.size << " bytes";
    }
    // A host that passes no features and no map gets the default as well.
    EXPECT_EQ (kelo::lv2::Instance::blockLengthFromOptions (nullptr, nullptr), fallback);
}
