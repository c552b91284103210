#include "plugin/ProcessorState.h"

#include "plugin/KeloAudioProcessor.h"
#include "plugin/PresetManager.h"

#include <cmath>

namespace
{
juce::XmlElement* findParamElement (juce::XmlElement& xml, const juce::String& parameterId)
{
    for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == parameterId)
            return child;
    return nullptr;
}

bool readModifiedFlag (const juce::XmlElement& preset)
{
    if (!preset.hasAttribute ("modified"))
        return true;

    const auto text = preset.getStringAttribute ("modified").trimStart();
    return text.isNotEmpty() && juce::String ("1tTyY").containsChar (text[0]);
}
} // namespace

ProcessorState::ProcessorState (KeloAudioProcessor& processorToUse)
    : processor (processorToUse)
{
}

std::unique_ptr<juce::XmlElement> ProcessorState::write (bool forPreset) const
{
    if (processor.valueTreeState == nullptr)
        return std::make_unique<juce::XmlElement> (valueTreeType);

    auto xml = processor.valueTreeState->copyState().createXml();
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (valueTreeType);

    xml->setAttribute ("pluginName", processor.getName());
    xml->setAttribute ("pluginVersion", KeloAudioProcessor::pluginVersionText);

    const auto& parameters = processor.getParameters();
    for (int index = 0; index < parameters.size(); ++index)
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters.getUnchecked (index));
        if (parameter == nullptr)
            continue;

        auto* element = findParamElement (*xml, parameter->paramID);
        if (element == nullptr)
            continue;

        if (forPreset && !processor.isParameterSavedInPreset (index))
        {
            xml->removeChildElement (element, true);
            continue;
        }

        auto text = element->getStringAttribute ("value");
        auto substituted = false;
        if (text.isEmpty())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                text = juce::String (ranged->convertFrom0to1 (ranged->getDefaultValue()));
                substituted = true;
            }
        }

        const auto formatted = processor.formatPresetValue (parameter, text, forPreset);
        if (substituted || formatted != text)
            element->setAttribute ("value", formatted);
    }

    for (int i = xml->getNumChildElements(); --i >= 0;)
        if (auto* child = xml->getChildElement (i); child != nullptr && child->getTagName().equalsIgnoreCase ("PRESET"))
            xml->removeChildElement (child, true);

    if (!forPreset)
    {
        auto* preset = xml->createNewChildElement ("PRESET");
        if (processor.presetManager != nullptr)
        {
            const auto current = processor.presetManager->getCurrentPreset();
            preset->setAttribute ("group", current.group);
            preset->setAttribute ("name", current.name);
            preset->setAttribute ("modified", processor.presetManager->isModified() ? "1" : "0");
        }
        else
        {
            preset->setAttribute ("group", juce::String());
            preset->setAttribute ("name", juce::String());
            preset->setAttribute ("modified", "0");
        }
    }

    return xml;
}

void ProcessorState::read (const juce::XmlElement& xml, bool fromPreset) const
{
    if (processor.valueTreeState == nullptr)
        return;

    auto copy = std::make_unique<juce::XmlElement> (xml);
    const auto pluginVersion = copy->getIntAttribute ("pluginVersion", 0);

    const auto& parameters = processor.getParameters();
    for (auto* p : parameters)
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        if (parameter == nullptr)
            continue;

        auto* element = findParamElement (*copy, parameter->paramID);
        if (element == nullptr)
            continue;

        const auto stored = element->getStringAttribute ("value");
        const auto translated = processor.translatePresetValue (parameter, stored, fromPreset, pluginVersion);
        if (translated != stored || !element->hasAttribute ("value"))
            element->setAttribute ("value", translated);

        // The value tree reads any text as a number, "NaN" and "inf" included:
        // such a value leaves the parameter as it is.
        if (!std::isfinite (translated.getDoubleValue()))
            copy->removeChildElement (element, true);
    }

    // The value tree would apply every child with a parameter's id, the last one
    // winning: keep only the first "PARAM" of each id.
    {
        juce::StringArray seen;
        for (int i = 0; i < copy->getNumChildElements();)
        {
            auto* child = copy->getChildElement (i);
            const auto id = child->getStringAttribute ("id");
            const auto addressesParameter = child->hasAttribute ("id") && processor.valueTreeState->getParameter (id) != nullptr;
            if (addressesParameter && (!child->hasTagName ("PARAM") || seen.contains (id)))
            {
                copy->removeChildElement (child, true);
                continue;
            }
            if (addressesParameter)
                seen.add (id);
            ++i;
        }
    }

    // Keep the tree's own type whatever the document's root is called.
    juce::ValueTree newState (processor.valueTreeState->state.getType());
    newState.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*copy), nullptr);

    const auto current = processor.valueTreeState->copyState();
    if (fromPreset)
    {
        for (int index = 0; index < parameters.size(); ++index)
        {
            if (processor.isParameterLoadedFromPreset (index))
                continue;

            auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters.getUnchecked (index));
            if (parameter == nullptr)
                continue;

            const auto stored = newState.getChildWithProperty ("id", parameter->paramID);
            if (stored.isValid())
                newState.removeChild (stored, nullptr);

            const auto kept = current.getChildWithProperty ("id", parameter->paramID);
            if (kept.isValid())
                newState.appendChild (kept.createCopy(), nullptr);
        }
    }

    // The value tree sets a parameter without a child to its default: carry the
    // current value over, so that a parameter the document does not name keeps it.
    for (const auto& child : current)
    {
        const auto id = child.getProperty ("id").toString();
        if (id.isNotEmpty() && processor.valueTreeState->getParameter (id) != nullptr && !newState.getChildWithProperty ("id", id).isValid())
            newState.appendChild (child.createCopy(), nullptr);
    }

    processor.valueTreeState->replaceState (newState);

    if (fromPreset || processor.presetManager == nullptr)
        return;

    if (auto* preset = copy->getChildByName ("PRESET"))
    {
        const auto found = processor.presetManager->findPreset (preset->getStringAttribute ("group"),
                                                                preset->getStringAttribute ("name"));
        // The message thread may drop that entry between the two calls; the
        // parameters are restored either way, so a vanished preset is not an error.
        try
        {
            if (found.id != 0)
                processor.presetManager->setCurrentPresetWithoutChangingParameters (found.id, readModifiedFlag (*preset));
        }
        catch (const std::exception&)
        {
        }
    }
}
