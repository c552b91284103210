#pragma once

#include "ui/SpriteComponent.h"

/** Shows a sheet's cell, repainting only when the cell changes: panels restate their
    widgets' look on every notification, most of them changing nothing. */
inline void setSpriteCell (SpriteComponent& c, int column, int row)
{
    if (c.frameColumn != column || c.frameRow != row)
    {
        c.frameColumn = column;
        c.frameRow = row;
        c.repaint();
    }
}
