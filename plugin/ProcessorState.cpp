#include "plugin/ProcessorState.h"

#include "dsp/NumberText.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/ParameterWrites.h"
#include "plugin/KeloAudioProcessor.h"
#include "plugin/PresetManager.h"

#include <map>
#include <set>

namespace
{
/** The first "PARAM" element of each id among the document's children, found in
    one pass: a document may hold any number of other elements, and a search per
    parameter would cost their number times the parameters'. */
std::map<juce::String, juce::XmlElement*> indexParamElements (const juce::XmlElement& xml)
{
    std::map<juce::String, juce::XmlElement*> index;
    for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
        index.emplace (child->getStringAttribute ("id"), child);
    return index;
}

juce::XmlElement* findIn (const std::map<juce::String, juce::XmlElement*>& index, const juce::String& parameterId)
{
    const auto found = index.find (parameterId);
    return found != index.end() ? found->second : nullptr;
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

    const auto elements = indexParamElements (*xml);
    const auto& parameters = processor.getParameters();
    for (int index = 0; index < parameters.size(); ++index)
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters.getUnchecked (index));
        if (parameter == nullptr)
            continue;

        auto* element = findIn (elements, parameter->paramID);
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
        element->removeAttribute (normalisedAttribute);
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // A parameter of JUCE's own kind may hold a host's NaN: saved as its
            // default, since a state must never hold a number its load refuses.
            auto normalised = ranged->getValue();
            auto plain = ranged->convertFrom0to1 (normalised);
            if (!std::isfinite (normalised) || !std::isfinite (plain))
            {
                normalised = ranged->getDefaultValue();
                plain = ranged->convertFrom0to1 (normalised);
            }
            text = juce::var ((double) plain).toString();

            // The host reads back the normalised value it set, also after a load.
            const auto restorable = dynamic_cast<zufx::FloatParameter*> (ranged) != nullptr;
            if (!forPreset && restorable && normalised != ranged->convertTo0to1 (plain))
                element->setAttribute (normalisedAttribute, juce::var ((double) normalised).toString());
        }

        element->setAttribute ("value", processor.formatPresetValue (parameter, text, forPreset));
    }

    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getTagName().equalsIgnoreCase ("PRESET"))
            xml->removeChildElement (child, true);
        child = next;
    }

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

            // The file itself, which the name alone may not tell from another.
            if (const auto [folder, file] = PresetManager::fileRecordOf (current); file.isNotEmpty())
            {
                preset->setAttribute ("folder", folder);
                preset->setAttribute ("file", file);
            }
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
    const auto elements = indexParamElements (xml);
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        if (parameter == nullptr || processor.valueTreeState->getParameter (parameter->paramID) == nullptr)
            continue;

        auto* element = findIn (elements, parameter->paramID);
        if (element == nullptr)
            continue;

        if (!element->hasAttribute ("value"))
            return juce::Result::fail ("\"" + parameter->paramID + "\" has no value");

        const auto stored = element->getStringAttribute ("value");
        const auto translated = processor.translatePresetValue (parameter, stored, fromPreset, pluginVersion);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
        if (!zufx::readNumber (translated) && (choice == nullptr || !choice->choices.contains (stored)))
            return juce::Result::fail ("\"" + parameter->paramID + "\" has the unusable value \"" + stored.substring (0, 40) + "\"");
    }

    if (!fromPreset && xml.hasAttribute (hostBypassAttribute) && !zufx::readNumber (xml.getStringAttribute (hostBypassAttribute)))
        return juce::Result::fail ("the host's bypass is not a number");

    return juce::Result::ok();
}

juce::Result ProcessorState::readable (const juce::XmlElement& xml, bool fromPreset) const
{
    if (processor.valueTreeState == nullptr)
        return juce::Result::fail ("no parameters yet");
    return check (xml, fromPreset);
}

juce::Result ProcessorState::read (const juce::XmlElement& xml, bool fromPreset) const
{
    if (const auto checked = readable (xml, fromPreset); checked.failed())
        return checked;

    const auto pluginVersion = xml.getIntAttribute ("pluginVersion", 0);
    const auto hostBypassed = xml.getDoubleAttribute (hostBypassAttribute, 0.0) >= 0.5;

    const auto& parameters = processor.getParameters();
    std::map<juce::String, int> parameterIndices; // of the parameters the tree holds
    for (int index = 0; index < parameters.size(); ++index)
        if (auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters.getUnchecked (index)))
            if (processor.valueTreeState->getParameter (parameter->paramID) != nullptr)
                parameterIndices.emplace (parameter->paramID, index);

    // The tree takes only what the reader knows, whatever the document's root is called:
    // the first "PARAM" of each parameter's id (the value tree would apply every child
    // with that id, the last one winning), with its id and its value translated. Unknown
    // attributes and elements are not carried into the next save, so that a save never
    // outgrows the bounds its load applies. The host's bypass is the host's, not the
    // tree's. From a preset, the parameters not loaded from presets keep their current
    // children instead, added after the document's.
    juce::ValueTree newState (processor.valueTreeState->state.getType());
    const auto current = processor.valueTreeState->copyState();
    std::set<juce::String> named;
    for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        const auto found = parameterIndices.find (id);
        if (found == parameterIndices.end() || !named.insert (id).second)
            continue;

        const auto index = found->second;
        if (fromPreset && !processor.isParameterLoadedFromPreset (index))
            continue;

        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters.getUnchecked (index));
        juce::ValueTree tree (child->getTagName());
        tree.setProperty ("id", id, nullptr);
        tree.setProperty ("value", processor.translatePresetValue (parameter, child->getStringAttribute ("value"), fromPreset, pluginVersion), nullptr);
        newState.appendChild (tree, nullptr);
    }

    std::map<juce::String, juce::ValueTree> currentChildren;
    for (const auto& child : current)
        currentChildren.emplace (child.getProperty ("id").toString(), child);
    auto keepCurrent = [&] (const juce::String& id)
    {
        if (const auto kept = currentChildren.find (id); kept != currentChildren.end())
            newState.appendChild (kept->second.createCopy(), nullptr);
    };

    if (fromPreset)
    {
        for (int index = 0; index < parameters.size(); ++index)
        {
            auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters.getUnchecked (index));
            if (parameter != nullptr && !processor.isParameterLoadedFromPreset (index) && parameterIndices.count (parameter->paramID) != 0)
            {
                named.insert (parameter->paramID);
                keepCurrent (parameter->paramID);
            }
        }
    }

    // The value tree sets a parameter without a child to its default: carry the
    // current value over, so that a parameter the document does not name keeps it.
    for (const auto& child : current)
    {
        const auto id = child.getProperty ("id").toString();
        if (parameterIndices.count (id) != 0 && named.count (id) == 0)
        {
            named.insert (id);
            keepCurrent (id);
        }
    }

    processor.valueTreeState->replaceState (newState);

    if (fromPreset)
        return juce::Result::ok();

    // The normalised value a host had set, where it gives the plain value just
    // loaded; anything else (an older save's, one written by hand, none) leaves the
    // one the plain value converts to. The value tree passes over a parameter whose
    // plain value it leaves as it was, so a normalised value set before the load
    // would otherwise stay.
    for (const auto& [id, element] : indexParamElements (xml))
    {
        const auto found = parameterIndices.find (id);
        auto* parameter = found != parameterIndices.end() ? dynamic_cast<zufx::FloatParameter*> (parameters.getUnchecked (found->second)) : nullptr;
        if (parameter == nullptr)
            continue;
        const auto normalised = zufx::readNumber (element->getStringAttribute (normalisedAttribute));
        if (!normalised || !parameter->restoreNormalisedValue ((float) *normalised))
            parameter->forgetNormalisedValue();
    }

    // Through the parameter's listeners, so that a host's controller follows.
    zufx::switchIfDiffers (processor.getBypassParameter(), hostBypassed);

    if (processor.presetManager == nullptr)
        return juce::Result::ok();

    if (auto* preset = xml.getChildByName ("PRESET"))
    {
        const auto found = processor.presetManager->findStoredPreset (preset->getStringAttribute ("group"),
                                                                      preset->getStringAttribute ("name"),
                                                                      preset->getStringAttribute ("folder"),
                                                                      preset->getStringAttribute ("file"));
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
