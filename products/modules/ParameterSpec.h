#pragma once

#include "plugin/ModeInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>

/** A module's float host parameter, defined once in the module and made by
    every product that hosts the module (the suite and the single-module
    product), so that its stored id, name, range, default and texts cannot
    drift apart. Version hint 1. */
struct FloatParameterSpec
{
    enum Text
    {
        percent,       // 0.5 → "50"
        signedPercent, // 0.5 → "+50"
    };

    const char* id;
    const char* name;
    float start;
    float end;
    float defaultValue;
    Text text;
    /** A meta parameter moves others (the host must not record it as plain automation). */
    bool meta = false;

    std::unique_ptr<juce::AudioParameterFloat> make() const;
};

/** One row of a module's mode list: a preset name standing alone, or, with
    productPrefixed, the product's own preset (the product's prefix, "_", then
    the name: "KeloPro_Dyn_FET"). */
struct ModeSpec
{
    const char* displayName;
    const char* presetName;
    int iconIndex;
    int legacyIndex;
    bool productPrefixed = false;
};

/** The mode list of a product whose presets are named with productPrefix. */
juce::Array<ModeInfo> makeModeList (std::initializer_list<ModeSpec> modes, const juce::String& productPrefix);

/** A mode value of a state written before plugin version 1, where a mode was
    stored as its legacy index: the position of the first mode with that index
    (the stored text read as a number, rounded half to even) as decimal text,
    else the stored text unchanged (text that zufx::readNumber cannot read among it,
    for the state's check to refuse). A legacy index of -1 marks a mode such states
    cannot hold, so a stored -1 selects none. */
juce::String translateLegacyMode (const juce::Array<ModeInfo>& modes, const juce::String& storedValue);
