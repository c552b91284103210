#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kelo::art
{
// The one visual language of the six editors: a dark theme on the product's
// own text, line, meter and EQ colours, one accent per module, shared radii
// and strokes. Every painter takes its colours and measures from here.
namespace style
{
inline const juce::Colour text{0xffa3a6b5};
inline const juce::Colour bright{0xffe9ebf2};
inline const juce::Colour line{0xff4a4d61};
inline const juce::Colour lineDark{0xff393a40};
inline const juce::Colour meter{0xffa5deff};
inline const juce::Colour eqLow{0xff508bff};
inline const juce::Colour eqHigh{0xff41f4ff};

inline const juce::Colour backdrop{0xff121317};
inline const juce::Colour panel{0xff1b1c21};
inline const juce::Colour panelRaised{0xff25262d};
inline const juce::Colour well{0xff0c0d10};
inline const juce::Colour warning{0xffff6b6b};
inline const juce::Colour vintage{0xffffb45c};

constexpr float radiusSmall = 3.0f;
constexpr float radiusControl = 5.0f;
constexpr float radiusPanel = 9.0f;
constexpr float hairline = 1.0f;
constexpr float stroke = 1.5f;

// The accent of a module ("dynamics", "deesser", "tone", "space", "effects",
// "global"); the de-esser shares the Dynamics hue, as it does in the suite.
inline juce::Colour accent (const juce::String& module)
{
    if (module == "dynamics" || module == "deesser")
        return juce::Colour (0xffff8f4a);
    if (module == "tone")
        return juce::Colour (0xff48c9ff);
    if (module == "space")
        return juce::Colour (0xffa88bff);
    if (module == "effects")
        return juce::Colour (0xffff5f9e);
    return meter;
}

// The look of a control that is switched off: no hue, less light.
inline juce::Colour greyed (juce::Colour c)
{
    return c.withSaturation (0.0f).withMultipliedBrightness (0.55f).withMultipliedAlpha (0.85f);
}
} // namespace style

// The five interface typefaces, loaded from the OTF files that the
// deliverables embed, so that pictures and live text use the same letters.
class ArtFonts
{
public:
    enum Style
    {
        bold = 0,
        semiBold,
        medium,
        mediumItalic,
        regular
    };

    // Loads Inter-<Style>.otf from the folder; false when one is missing.
    bool load (const juce::File& folder, juce::String& error);

    juce::Font get (Style style, float height) const;

    // The largest font of that style, no taller than height, in which text fits maxWidth
    // with the extra kerning it will be drawn with.
    juce::Font fitted (Style style, float height, const juce::String& text, float maxWidth, float extraKerning = 0.0f) const;

private:
    juce::Typeface::Ptr faces[5];
};
} // namespace kelo::art
