#pragma once

#include "products/lv2/Lv2Ports.h"

namespace kelo::lv2
{
/** What a bundle's turtle says besides its ports. */
struct BundleDescription
{
    juce::String uri;
    juce::String uiUri;
    juce::String name;
    juce::String pluginClass; // an lv2: class name ("CompressorPlugin"), "" for a plain plug-in
    juce::String binary;      // the shared object's file name
    juce::String maker;
    int minorVersion = 0;
    int microVersion = 0;
};

/** The bundle's manifest.ttl and the plug-in's own turtle, written from the
    deliverable's parameters at build time, so that no list of ports is kept by
    hand. */
struct Turtle
{
    static juce::String manifest (const BundleDescription& bundle);
    static juce::String plugin (const BundleDescription& bundle, const PortLayout& ports);

    /** The file name of the plug-in's turtle within the bundle. */
    static juce::String pluginFileName (const BundleDescription& bundle);

    /** The shortest decimal text that reads back as the same float. */
    static juce::String number (float value);

    /** A turtle string literal. */
    static juce::String quoted (const juce::String& text);

    /** Writes both files into the bundle folder; false with the reason in error. */
    static bool write (const juce::File& bundleFolder, const BundleDescription& bundle, const PortLayout& ports, juce::String& error);
};
} // namespace kelo::lv2
