/*
 * Links the Space panel's controls to parameters and meter nodes. The constructor registers each
 * control under a name through the base class; bind() then hands the controls their parameters and
 * the meters their nodes, which it asks of the module; finishLayout() adjusts the delay-mode
 * button once its bounds are set.
 */
#include "products/modules/SpacePanel.h"

#include "products/modules/SpaceModule.h"

SpacePanel::SpacePanel()
{
    addControl ("reverbKnob", reverbKnob);
    addControl ("delayKnob", delayKnob);
    addControl ("spaceColorSlider", spaceColorSlider);
    addControl ("reverbDuckValue", reverbDuckValue);
    addControl ("delayDuckValue", delayDuckValue);
    addControl ("reverbTimeValue", reverbTimeValue);
    addControl ("delayTimeValue", delayTimeValue);
    addControl ("delayModeButton", delayModeButton);
    addDisplays ("reverbInMeter", reverbInMeter);
    addDisplays ("reverbDuckMeter", reverbDuckMeter);
    addDisplays ("reverbOutMeter", reverbOutMeter);
    addDisplays ("delayInMeter", delayInMeter);
    addDisplays ("delayDuckMeter", delayDuckMeter);
    addDisplays ("delayOutMeter", delayOutMeter);
}

// Wants a built module: until the build, decayTimeShown() comes back empty and getMeter() gives
// null for each meter.
void SpacePanel::bind (const Parameters& p, const SpaceModule& space, TargetedUndoManagerReference* undo)
{
    reverbKnob.setControlParameter (p.reverbLevel, undo);
    delayKnob.setControlParameter (p.delayLevel, undo);
    delayModeButton.setControlParameter (p.delayMode, undo);
    reverbDuckValue.setControlParameter (p.reverbDuck, undo);
    delayDuckValue.setControlParameter (p.delayDuck, undo);
    reverbTimeValue.setControlParameter (p.reverbDecayTime, undo);
    // An empty result leaves the label bound to the decay parameter alone, as set just above.
    if (const auto decayTime = space.decayTimeShown(); decayTime.parameter != nullptr)
        reverbTimeValue.setMappedParameter (decayTime.mapper, decayTime.parameter);
    delayTimeValue.setControlParameter (p.delayRate, undo);
    spaceColorSlider.setControlParameter (p.tone, undo);

    using Meter = SpaceModule::Meter;
    const std::pair<std::array<SpriteVolumeMeter, 2>*, zufx::VolumeMeter*> meters[] = {
        {&reverbInMeter, space.getMeter (Meter::reverbIn)},
        {&reverbDuckMeter, space.getMeter (Meter::reverbDuck)},
        {&reverbOutMeter, space.getMeter (Meter::reverbOut)},
        {&delayInMeter, space.getMeter (Meter::delayIn)},
        {&delayDuckMeter, space.getMeter (Meter::delayDuck)},
        {&delayOutMeter, space.getMeter (Meter::delayOut)},
    };
    // Element 0 of a pair shows channel 0 of its node and element 1 shows channel 1, so the six
    // nodes feed twelve meters.
    for (auto& [pair, node] : meters)
        for (int channel = 0; channel < 2; ++channel)
        {
            (*pair)[(size_t) channel].setMeter (node, channel);
            (*pair)[(size_t) channel].repaint();
        }
}

void SpacePanel::finishLayout()
{
    // The border matches the growth on each side: a 40 by 20 button becomes 52 by 32. The growth
    // starts from the current bounds, so a second call without a new layout would enlarge the
    // button again.
    delayModeButton.spriteBorder = juce::BorderSize<int> (6);
    delayModeButton.setBounds (delayModeButton.getBounds().expanded (6));
}
