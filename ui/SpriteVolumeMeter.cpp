/*
 * Turns a level into a frame index along the sheet's long axis, and repaints when that index
 * changes.
 */
#include "ui/SpriteVolumeMeter.h"

SpriteVolumeMeter::SpriteVolumeMeter()
    : SpriteComponentBase (this)
    , VolumeMeterBase (this)
{
}

void SpriteVolumeMeter::setLevel (float newLevel)
{
    const int n = vertical ? rows : columns;
    // Levels run from 0 to 1: with 11 frames, 0.42 gives 4.2 and so frame 4, and 1 gives the last,
    // 10.
    const int f = juce::roundToInt ((float) (n - 1) * newLevel);
    const int column = vertical ? 0 : f;
    const int row = vertical ? f : 0;
    if (column == frameColumn && row == frameRow)
        return;
    frameColumn = column;
    frameRow = row;
    repaint();
}

void SpriteVolumeMeter::paint (juce::Graphics& g)
{
    if (!hasWorkingSource())
    {
        g.fillAll (juce::Colour (0xffff0000));
        return;
    }
    drawFrame (g, getLocalBounds().toFloat());
}
