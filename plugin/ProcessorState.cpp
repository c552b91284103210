#include "plugin/ProcessorState.h"

#include "dsp/ParameterWrites.h"
#include "plugin/KeloAudioProcessor.h"
#include "plugin/PresetManager.h"

#include <cmath>

namespace
{
juce::XmlElement* findParamElement (const juce::XmlElement& xml, const juce::String& parameterId)
{
    for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == parameterId)
            return child;
    return nullptr;
}

/** Digits with an optional sign, point and exponent, and nothing else but
    surrounding blanks: JUCE reads "10.5x" or "" as a number too. */
bool isCompleteNumber (const juce::String& text)
{
    const auto trimmed = text.trim(); // the pointer below reads into it
    auto p = trimmed.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;

    auto digits = 0;
    for (; p.isDigit(); ++p)
        ++digits;
    if (*p == '.')
        for (++p; p.isDigit(); ++p)
            ++digits;
    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (!p.isDigit())
            return false;
        while (p.isDigit())
            ++p;
    }
    return p.isEmpty();
}

bool isUsableNumber (const juce::String& text)
{
    return isCompleteNumber (text) && std::isfinite (text.getDoubleValue());
}

const juce::XmlElement* findText (const juce::XmlElement& xml)
{
    for (auto* child : xml.getChildIterator())
    {
        if (child->isTextElement())
            return child;
        if (auto* text = findText (*child))
            return text;
    }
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

        // What the parameter holds, not what the tree says: a tree that was given
        // an unreadable value keeps that text while the parameter went elsewhere.
        auto text = element->getStringAttribute ("value");
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            text = juce::var ((double) ranged->convertFrom0to1 (ranged->getValue())).toString();

        element->setAttribute ("value", processor.formatPresetValue (parameter, text, forPreset));
    }

    for (int i = xml->getNumChildElements(); --i >= 0;)
        if (auto* child = xml->getChildElement (i); child != nullptr && child->getTagName().equalsIgnoreCase ("PRESET"))
            xml->removeChildElement (child, true);

    if (!forPreset)
    {
        // The host's bypass belongs to the host's state only, never to a user preset.
        if (auto* bypass = processor.getBypassParameter())
            xml->setAttribute (hostBypassAttribute, bypass->getValue() >= 0.5f ? "1" : "0");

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

juce::Result ProcessorState::check (const juce::XmlElement& xml, bool fromPreset) const
{
    // JUCE's parser turns the rest of an attribute that lost a quote into text.
    if (auto* text = findText (xml))
        return juce::Result::fail ("text outside an element: \"" + text->getText().substring (0, 40) + "\"");

    const auto pluginVersion = xml.getIntAttribute ("pluginVersion", 0);
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        if (parameter == nullptr || processor.valueTreeState->getParameter (parameter->paramID) == nullptr)
            continue;

        auto* element = findParamElement (xml, parameter->paramID);
        if (element == nullptr)
            continue;

        if (!element->hasAttribute ("value"))
            return juce::Result::fail ("\"" + parameter->paramID + "\" has no value");

        const auto stored = element->getStringAttribute ("value");
        const auto translated = processor.translatePresetValue (parameter, stored, fromPreset, pluginVersion);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
        if (!isUsableNumber (translated) && (choice == nullptr || !choice->choices.contains (stored)))
            return juce::Result::fail ("\"" + parameter->paramID + "\" has the unusable value \"" + stored.substring (0, 40) + "\"");
    }

    if (!fromPreset && xml.hasAttribute (hostBypassAttribute) && !isUsableNumber (xml.getStringAttribute (hostBypassAttribute)))
        return juce::Result::fail ("the host's bypass is not a number");

    return juce::Result::ok();
}

juce::Result ProcessorState::read (const juce::XmlElement& xml, bool fromPreset) const
{
    if (processor.valueTreeState == nullptr)
        return juce::Result::fail ("no parameters yet");

    if (const auto checked = check (xml, fromPreset); checked.failed())
        return checked;

    auto copy = std::make_unique<juce::XmlElement> (xml);
    const auto pluginVersion = copy->getIntAttribute ("pluginVersion", 0);
    const auto hostBypassed = copy->getDoubleAttribute (hostBypassAttribute, 0.0) >= 0.5;
    copy->removeAttribute (hostBypassAttribute); // the host's, not the tree's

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
        if (translated != stored)
            element->setAttribute ("value", translated);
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

    if (fromPreset)
        return juce::Result::ok();

    // Through the parameter's listeners, so that a host's controller follows.
    zufx::switchIfDiffers (processor.getBypassParameter(), hostBypassed);

    if (processor.presetManager == nullptr)
        return juce::Result::ok();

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
    return juce::Result::ok();
}
