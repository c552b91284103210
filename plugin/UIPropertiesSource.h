#pragma once

/** Marks the objects that supply properties to the user interface (the
    processor base, sliders, module panels); it carries nothing else. */
class UIPropertiesSource
{
public:
    virtual ~UIPropertiesSource() = default;
};
