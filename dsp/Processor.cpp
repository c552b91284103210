/*
 * Implements what processors share apart from their audio work: buses, preset loading, control
 * wiring, listeners and parameter activity. A preset loads in two phases: resolvePreset flattens
 * the XML for the whole tree into a list of writes, and applyPresetWrites plays that list without
 * reading any text. Control sources and output ids sit in maps guarded by the mutex, whereas
 * listeners and activity bits are atomics, so callbacks go out without needing that lock. Tag,
 * position and root changes travel down through getChildren.
 */
#include "dsp/Processor.h"

#include "dsp/ParameterWrites.h"
#include "dsp/ProcessorViews.h"

namespace zufx
{
namespace
{
juce::String channelPairName (const char* prefix, int channel)
{
    // Channel 2 with the prefix "Input channels " gives "Input channels 2/3".
    return juce::String (prefix) + juce::String (channel) + "/" + juce::String (channel + 1);
}
} // namespace

juce::AudioProcessor::BusesProperties Processor::makeBuses (int numInputs, int numOutputs)
{
    // A count below one still yields one bus, so (0, 2) makes one input and two outputs. The
    // constructor clamps its stored counts the same way, and isBusesLayoutSupported depends on the
    // two agreeing.
    BusesProperties buses;
    for (int i = 0; i < std::max (1, numInputs); ++i)
        buses = buses.withInput ("Input " + juce::String (i), juce::AudioChannelSet::stereo(), true);
    for (int i = 0; i < std::max (1, numOutputs); ++i)
        buses = buses.withOutput ("Output " + juce::String (i), juce::AudioChannelSet::stereo(), true);
    return buses;
}

Processor::Processor (int numInputs, int numOutputs)
    : juce::AudioProcessor (makeBuses (numInputs, numOutputs))
    , numInputBuses (std::max (1, numInputs))
    , numOutputBuses (std::max (1, numOutputs))
{
}

Processor::~Processor() = default;

bool Processor::acceptsMidi() const
{
    // The cast is needed because the virtual queries are not const.
    auto* self = const_cast<Processor*> (this);
    return self->getNumControlInputs() > 0 || self->parametersAreControlInputs();
}

bool Processor::producesMidi() const
{
    return const_cast<Processor*> (this)->getNumControlOutputs() > 0;
}

std::unique_ptr<juce::Component> Processor::createView()
{
    return ProcessorViews::create (*this);
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // The bus counts are fixed at construction, and a disabled bus is refused too, since its
    // channel set is not stereo.
    if (layout.inputBuses.size() != numInputBuses || layout.outputBuses.size() != numOutputBuses)
        return false;

    for (const auto& set : layout.inputBuses)
        if (set != juce::AudioChannelSet::stereo())
            return false;
    for (const auto& set : layout.outputBuses)
        if (set != juce::AudioChannelSet::stereo())
            return false;
    return true;
}

void Processor::setTag (const juce::String& newTag)
{
    tag = newTag;
    for (auto* child : getChildren())
        child->setTag (newTag);
}

void Processor::loadPreset (const juce::XmlElement& element, PresetLoadContext& context)
{
    PresetWrites writes;
    resolvePreset (element, context, writes);
    applyPresetWrites (writes);
}

void Processor::resolvePreset (const juce::XmlElement& element, PresetLoadContext& context, PresetWrites& writes)
{
    const auto parameters = getParameters();
    for (auto* parameter : parameters)
    {
        if (parameter == nullptr || !context.shouldLoadParameter (parameter))
            continue;

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        // A parameter the element does not list gets no write and so keeps its present value.
        const auto* match = element.getChildByAttribute ("id", ranged->getParameterID());
        if (match == nullptr)
            continue;

        writes.push_back ({this, ranged, ranged->getValueForText (match->getStringAttribute ("value"))});
    }

    // Only the presence of this attribute matters here; its value is not compared with the number
    // of children.
    if (element.hasAttribute ("numChildren"))
    {
        const auto children = getChildren();
        for (auto* childElement : element.getChildWithTagNameIterator ("Processor"))
        {
            // An element without a usable index addresses no child: skip it.
            const auto indexText = childElement->getStringAttribute ("childIndex").trim();
            // getIntValue reads "abc" as 0 and would load the element into the first child, so
            // only pure digits reach it. An index past the last child is dropped below.
            if (indexText.isEmpty() || !indexText.containsOnly ("0123456789"))
                continue;
            const auto index = indexText.getIntValue();
            if (juce::isPositiveAndBelow (index, children.size()))
                children.getUnchecked (index)->resolvePreset (*childElement, context, writes);
        }
    }

    // The end marker follows the children's writes, so a parent's listeners hear presetLoaded
    // after those of its children. A parent P with child C gives: P's values, C's values, C's end,
    // P's end.
    writes.push_back ({this, nullptr, 0.0f});
}

void Processor::applyPresetWrites (const PresetWrites& writes)
{
    // The processor whose parameter run is open, or null. For the writes P.a, P.b, C.x, C end, P
    // end, P's run spans a and b, C's spans x, and both end markers find no run open.
    Processor* inRun = nullptr;
    for (const auto& write : writes)
    {
        // The run closes before an end marker is handled, so work put off until endParameterRun is
        // done when listeners hear presetLoaded.
        if (inRun != nullptr && (write.parameter == nullptr || write.processor != inRun))
        {
            inRun->endParameterRun();
            inRun = nullptr;
        }

        if (write.parameter != nullptr)
        {
            if (inRun == nullptr && write.processor != nullptr)
            {
                inRun = write.processor;
                inRun->beginParameterRun();
            }
            setAndNotify (*write.parameter, write.value);
        }
        else if (write.processor != nullptr)
        {
            write.processor->callListeners ([] (Listener& l)
                                            { l.presetLoaded(); });
        }
    }
    // Closes the run of a list whose last entry is a value rather than an end marker.
    if (inRun != nullptr)
        inRun->endParameterRun();
}

void Processor::setPositionInfo (const juce::AudioPlayHead::PositionInfo& position)
{
    for (auto* child : getChildren())
        child->setPositionInfo (position);
}

void Processor::setRootProcessor (juce::AudioProcessor* root, bool recursive)
{
    rootProcessor = root;
    if (recursive)
        for (auto* child : getChildren())
            child->setRootProcessor (root, true);
}

bool Processor::isValidControlInput (int index)
{
    if (index < 0)
        return false;
    // Indices from 256 up address parameters when these act as control inputs: 258 is parameter 2.
    // Otherwise the whole range counts plain control inputs.
    if (index < firstParameterControlInput)
        return index < getNumControlInputs();
    if (parametersAreControlInputs())
        return index - firstParameterControlInput < getNumParameterInputs();
    return index < getNumControlInputs();
}

bool Processor::isValidControlOutput (int index)
{
    return index >= 0 && index < getNumControlOutputs();
}

void Processor::setControlInputSource (int index, std::int64_t sourceId)
{
    const juce::ScopedLock sl (mutex);
    // Read before the map entry is overwritten, as the old source is needed to unlink the
    // parameter below. The getter locks again, which the recursive mutex allows.
    const auto old = getControlInputSource (index);
    controlInputSources[index] = sourceId;

    const auto parameterIndex = index - firstParameterControlInput;
    if (parameterIndex < 0 || parameterIndex >= getParameters().size())
        return;

    auto* parameter = getParameters()[parameterIndex];
    if (parameter == nullptr)
        return;

    // Ids of 0 or less stand for no source and get no list. Removing before adding keeps a single
    // entry when the same source is set twice.
    if (old > 0)
        parametersBySource[old].removeAllInstancesOf (parameter);
    if (sourceId > 0)
        parametersBySource[sourceId].add (parameter);

    // The listeners run with the mutex still held, so one that waits for a thread needing this
    // mutex would deadlock.
    callListeners ([parameter] (Listener& l)
                   { l.controlSourceChanged (parameter); });
}

void Processor::setControlOutputId (int index, std::int64_t id)
{
    const juce::ScopedLock sl (mutex);
    controlOutputIds[index] = id;
}

std::int64_t Processor::getControlInputSource (int index)
{
    const juce::ScopedLock sl (mutex);
    const auto it = controlInputSources.find (index);
    // Using find rather than operator[] keeps a query from inserting an entry; an index never set
    // reads as 0.
    return it != controlInputSources.end() ? it->second : 0;
}

std::int64_t Processor::getControlOutputId (int index)
{
    const juce::ScopedLock sl (mutex);
    const auto it = controlOutputIds.find (index);
    return it != controlOutputIds.end() ? it->second : 0;
}

juce::String Processor::getControlInputName (int index)
{
    if (index < firstParameterControlInput)
        return getNumControlInputs() == 1 ? juce::String() : "Control input " + juce::String (index);

    const auto parameterIndex = index - firstParameterControlInput;
    if (parameterIndex >= 0 && parameterIndex < getParameters().size())
        return getParameters()[parameterIndex]->getName (1000);

    return "ERROR";
}

juce::String Processor::getControlOutputName (int index)
{
    return getNumControlOutputs() == 1 ? juce::String() : "Control output " + juce::String (index);
}

juce::String Processor::getInputName (int channel)
{
    // The argument is a channel, not a bus; a sole bus needs no label to tell it apart.
    if (channel == 0 && numInputBuses == 1)
        return {};
    return channelPairName ("Input channels ", channel);
}

juce::String Processor::getOutputName (int channel)
{
    if (channel == 0 && numOutputBuses == 1)
        return {};
    return channelPairName ("Output channels ", channel);
}

void Processor::addListener (Listener* l)
{
    for (auto& slot : listeners)
        if (slot.load() == l)
            return;
    for (auto& slot : listeners)
    {
        // Set afresh for each slot, because a failed exchange overwrites it with the slot's
        // occupant. The exchange claims only a slot that is still null, so two threads cannot take
        // the same one.
        Listener* empty = nullptr;
        if (slot.compare_exchange_strong (empty, l, std::memory_order_acq_rel))
            return;
    }
    jassertfalse; // more than maxListeners
}

void Processor::removeListener (Listener* l)
{
    for (auto& slot : listeners)
    {
        // Also renewed per slot: after a mismatch it holds another listener, which the next
        // exchange could then remove by mistake.
        auto* expected = l;
        slot.compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel);
    }
}

void Processor::setParameterActive (int parameterIndex, bool active)
{
    if (!juce::isPositiveAndBelow (parameterIndex, maxParametersWithActivity))
    {
        jassert (parameterIndex < 0 || active); // past the tracked ones a parameter stays active
        return;
    }

    // A set bit means inactive, so the zeroed array starts with every parameter active. Parameter
    // 70 uses word 1, bit 6.
    auto& word = inactiveParameters[(size_t) parameterIndex / 64];
    const auto bit = std::uint64_t{1} << (parameterIndex % 64);
    const auto before = active ? word.fetch_and (~bit) : word.fetch_or (bit);
    // The fetch returns the word as it was, so a call that changes nothing stops here, and of
    // several racing calls only the one that flipped the bit notifies.
    if (((before & bit) == 0) == active)
        return;

    if (auto* parameter = getParameters()[parameterIndex])
        callListeners ([parameter] (Listener& l)
                       { l.parameterActiveChanged (parameter); });
}

bool Processor::isParameterActive (int parameterIndex) const
{
    if (!juce::isPositiveAndBelow (parameterIndex, maxParametersWithActivity))
        return true;
    const auto bit = std::uint64_t{1} << (parameterIndex % 64);
    return (inactiveParameters[(size_t) parameterIndex / 64].load() & bit) == 0;
}

juce::RangedAudioParameter* Processor::findParameter (const juce::String& parameterId) const
{
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == parameterId)
                return ranged;
    return nullptr;
}
} // namespace zufx
