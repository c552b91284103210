/*
 * Renders art through the painter and writes the results as PNG files. One path draws a sheet cell
 * by cell for output; the others compose pages to look at, namely a mock-up of the editor with
 * controls in plausible positions and a captioned overview of the images in a manifest. Each cell
 * is drawn the same way: save the graphics state, move the origin to the cell, clip to its size,
 * then call the painter with a column and row. The painter therefore works in unscaled cell
 * coordinates throughout.
 */
#include "SheetRenderer.h"

#include <png.h>
#include <vector>

namespace kelo::art
{
SheetRenderer::SheetRenderer (const FramePainter& p)
    : painter (p)
{
}

juce::Image SheetRenderer::render (const ImageSpec& image, int scale) const
{
    // Starts fully transparent and uses JUCE's software image type, so the drawing does not go
    // through a platform's native renderer.
    juce::Image sheet (juce::Image::ARGB, image.sheetWidth() * scale, image.sheetHeight() * scale, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    for (int row = 0; row < image.rows; ++row)
        for (int column = 0; column < image.columns; ++column)
        {
            // Transforms and clips add up, so each cell needs its own saved state. For 40 by 30
            // cells at scale 2, column 2 of row 1 starts at pixel (160, 60); the offset already
            // includes the scale because the move comes after the scaling.
            juce::Graphics::ScopedSaveState state (g);
            g.addTransform (juce::AffineTransform::scale ((float) scale)
                                .translated ((float) (column * image.width * scale), (float) (row * image.height * scale)));
            // Set after the transform and so in unscaled units; it keeps glows or strokes from
            // spilling into the neighbouring cells.
            g.reduceClipRegion (0, 0, image.width, image.height);
            painter.paint (g, image, column, row);
        }
    return sheet;
}

bool SheetRenderer::writePng (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream opens an existing file at its end, so without the deletion the new image
    // would be appended to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

// Encodes with libpng directly, trading a larger file for a faster write. The image must be ARGB
// or RGB, as the pixel casts below fit only those two layouts.
bool SheetRenderer::writeReviewPng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk())
        return false;

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    auto* info = png_create_info_struct (png);
    if (info == nullptr)
    {
        png_destroy_write_struct (&png, info != nullptr ? &info : nullptr);
        return false;
    }
    // libpng hands over its encoded bytes here, and the io pointer carries the stream, which has
    // to outlive the write struct.
    png_set_write_fn (
        png, &out, [] (png_structp p, png_bytep data, png_size_t size)
        { static_cast<juce::OutputStream*> (png_get_io_ptr (p))->write (data, size); },
        nullptr);

    const bool alpha = image.hasAlphaChannel();
    const int width = image.getWidth(), height = image.getHeight();
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // The lowest compressing level and no row filter make encoding quick; the pixels stay
    // lossless. Both must be set before the rows are written.
    png_set_compression_level (png, 1);
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info (png, info);

    // Straight (not premultiplied) colour, converted as JUCE's writer does, so
    // both files decode to the same image.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<png_byte> row ((size_t) width * (alpha ? 4 : 3));
    for (int y = 0; y < height; ++y)
    {
        auto* dst = row.data();
        for (int x = 0; x < width; ++x)
        {
            const auto* src = pixels.getPixelPointer (x, y);
            if (alpha)
            {
                // A copy, so that unpremultiply leaves the image itself untouched.
                // Half-transparent red held as red 128, alpha 128 becomes red 255, alpha 128. The
                // getters also put the bytes in PNG's red, green, blue, alpha order, whatever
                // their order in memory.
                auto p = *reinterpret_cast<const juce::PixelARGB*> (src);
                p.unpremultiply();
                *dst++ = p.getRed();
                *dst++ = p.getGreen();
                *dst++ = p.getBlue();
                *dst++ = p.getAlpha();
            }
            else
            {
                const auto& p = *reinterpret_cast<const juce::PixelRGB*> (src);
                *dst++ = p.getRed();
                *dst++ = p.getGreen();
                *dst++ = p.getBlue();
            }
        }
        png_write_row (png, row.data());
    }
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return out.getStatus().wasOk();
}

juce::Image SheetRenderer::editorPreview (const ArtManifest& manifest, int scale) const
{
    juce::Image page (juce::Image::ARGB, manifest.editorWidth * scale, manifest.editorHeight * scale, true, juce::SoftwareImageType());
    juce::Graphics g (page);
    g.addTransform (juce::AffineTransform::scale ((float) scale));

    const auto shows = [] (const ImageSpec& im)
    {
        if (im.onCreditScreen || im.placements.isEmpty() || im.kind == "tooltip" || im.name == "bypass-overlay" || im.name.endsWith ("screen-mod-off") || im.name == "air-glow-vintage")
            return false;
        // Icons and labels of one module lie on one another: the first mode stands for all.
        if ((im.kind == "icon" || im.kind == "label") && im.name.contains ("-") && !im.name.endsWith ("-1") && !im.name.endsWith ("in-label") && !im.name.endsWith ("out-label"))
            return false;
        return true;
    };
    // The page's scale is already in force, so positions and clip are in editor units.
    const auto paintAt = [&] (const ImageSpec& im, juce::Point<int> at, int column, int row)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation ((float) at.x, (float) at.y));
        g.reduceClipRegion (0, 0, im.width, im.height);
        painter.paint (g, im, column, row);
    };

    // Three passes stack the layers: backgrounds and glows, then everything else, then the glare.
    // Within a pass the manifest's order decides what lies on top.
    for (int pass = 0; pass < 3; ++pass)
        for (auto& im : manifest.images)
        {
            const int order = im.kind == "background" ? 0 : im.name == "glare" ? 2
                                                        : im.kind == "glow"    ? 0
                                                                               : 1;
            if (order != pass || !shows (im))
                continue;
            // Frames run along the longer side of the sheet; a square grid counts as horizontal.
            const bool vertical = im.columns < im.rows;
            const int n = vertical ? im.rows : im.columns;
            for (int i = 0; i < im.placements.size(); ++i)
            {
                int along = 0;
                // Picks a frame by tenths of the strip so that neighbouring controls differ. With
                // 128 frames, a plain knob's first placement shows 127 * 6 / 10 = 76; a bipolar
                // one starts in the middle at 63 and its second placement shows 88.
                if (im.kind == "knob" || im.kind == "slider")
                    along = (n - 1) * (im.bipolar ? 5 + 2 * i : 6 - i % 3) / 10;
                else if (im.kind == "meter")
                    along = (n - 1) * (im.name.contains ("duck") || im.name == "dyn-meter" ? 2 : 7 - i % 2) / 10;
                int row = vertical ? along : 0, column = vertical ? 0 : along;
                if (im.name == "gate-handle")
                {
                    if (i > 0)
                        continue;
                    row = 2;
                }
                // This choice and the next replace the row worked out above, so they must come
                // after it.
                if (im.kind == "button" && im.rows == 6 && im.name != "mode-selector")
                    row = im.name == "bypass-button" ? 3 : (im.name == "solo-button" ? 3 : 0);
                if (im.name == "routing-space-post" || im.name == "delay-mode")
                    row = im.name == "delay-mode" ? 0 : 2;
                paintAt (im, im.placements[i], column, row);
            }
        }
    return page;
}

juce::Image SheetRenderer::contactSheet (const ArtManifest& manifest, const ArtFonts& fonts) const
{
    // Lay the tiles out in rows of a fixed page width.
    struct Tile
    {
        // Points into the manifest, which outlives the tiles.
        const ImageSpec* image;
        juce::Array<juce::Point<int>> cells;
        juce::Rectangle<int> bounds;
    };
    const int pageWidth = 1400, gap = 14, labelHeight = 14;
    juce::Array<Tile> tiles;
    for (auto& image : manifest.images)
    {
        Tile tile{&image, {}, {}};
        const bool vertical = image.columns < image.rows;
        const int n = vertical ? image.rows : image.columns;
        const int looks = vertical ? image.columns : image.rows;
        // Long strips are sampled at five frames per look: 128 frames give 0, 32, 64, 96 and 127.
        // Shorter ones show all their cells.
        if (n >= 64)
        {
            for (int look = 0; look < looks; ++look)
                for (int k : {0, n / 4, n / 2, 3 * n / 4, n - 1})
                    tile.cells.add (vertical ? juce::Point<int> (look, k) : juce::Point<int> (k, look));
        }
        else
            for (int r = 0; r < image.rows; ++r)
                for (int c = 0; c < image.columns; ++c)
                    tile.cells.add ({c, r});
        tiles.add (tile);
    }

    // The first pass only measures, since the page's height is not known until the last row is
    // placed.
    int x = gap, y = gap, rowHeight = 0;
    for (auto& tile : tiles)
    {
        const auto& im = *tile.image;
        // Only images wider than the 1372 usable pixels shrink; one of 2744 is drawn at half size.
        const float shrink = im.width > pageWidth - 2 * gap ? (float) (pageWidth - 2 * gap) / (float) im.width : 1.0f;
        int perLine = juce::jmax (1, (pageWidth - 2 * gap) / (int) std::ceil (im.width * shrink + 4));
        perLine = juce::jmin (perLine, tile.cells.size());
        const int lines = (tile.cells.size() + perLine - 1) / perLine;
        const int w = juce::jmax (120, perLine * (int) std::ceil (im.width * shrink + 4));
        const int h = labelHeight + lines * (int) std::ceil (im.height * shrink + 4);
        // A tile that would cross the right margin opens a new row below the tallest tile of the
        // current one.
        if (x + w > pageWidth - gap)
        {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        tile.bounds = {x, y, w, h};
        x += w + gap;
        rowHeight = juce::jmax (rowHeight, h);
    }

    juce::Image page (juce::Image::ARGB, pageWidth, y + rowHeight + gap, true, juce::SoftwareImageType());
    juce::Graphics g (page);
    g.fillAll (style::backdrop);
    for (auto& tile : tiles)
    {
        const auto& im = *tile.image;
        const float shrink = im.width > pageWidth - 2 * gap ? (float) (pageWidth - 2 * gap) / (float) im.width : 1.0f;
        g.setColour (style::text);
        g.setFont (fonts.get (ArtFonts::medium, 11.0f));
        g.drawText (im.name + "  " + juce::String (im.columns) + "x" + juce::String (im.rows), tile.bounds.withHeight (labelHeight),
                    juce::Justification::centredLeft, true);
        // The cell pitch must be worked out as in the layout pass, or cells leave their bounds. A
        // tile widened to 120 may give a larger count, 5 instead of 3 for three cells of width 20,
        // but its cells all fit on one line anyway.
        const int perLine = juce::jmax (1, tile.bounds.getWidth() / (int) std::ceil (im.width * shrink + 4));
        for (int i = 0; i < tile.cells.size(); ++i)
        {
            const int cx = tile.bounds.getX() + (i % perLine) * (int) std::ceil (im.width * shrink + 4);
            const int cy = tile.bounds.getY() + labelHeight + (i / perLine) * (int) std::ceil (im.height * shrink + 4);
            juce::Graphics::ScopedSaveState state (g);
            g.addTransform (juce::AffineTransform::scale (shrink).translated ((float) cx, (float) cy));
            g.reduceClipRegion (0, 0, im.width, im.height);
            // Everything but a background gets a panel-coloured ground, so its transparent parts
            // show that colour and not the page's backdrop.
            if (im.kind != "background")
            {
                g.setColour (style::panel);
                g.fillRect (0, 0, im.width, im.height);
            }
            painter.paint (g, im, tile.cells[i].x, tile.cells[i].y);
        }
    }
    return page;
}
} // namespace kelo::art
