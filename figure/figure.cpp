// The figure's page in SVG, PDF or PNG, written to memory: one drawing,
// three cairo surfaces.
#include "figure/figure.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <new>

#include "figure/axes.h"
#include "figure/layout.h"
#include "figure/panels.h"
#include "figure/text.h"

namespace vortamel {

namespace {

// cairo's stream writer: bytes appended to a string. No exception may pass
// back through cairo's C code, so a failed allocation is a write error.
cairo_status_t append(void *closure, const unsigned char *data, unsigned int length)
{
    try {
        static_cast<std::string *>(closure)->append((const char *)data, length);
        return CAIRO_STATUS_SUCCESS;
    } catch (const std::bad_alloc &) {
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

void draw_page(cairo_t *cr, const FigureInput &input)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    SetFont(cr);
    SetColour(cr, TEXT_RGB);
    DrawText(cr, FIGURE_WIDTH_PT / 2, TITLE_BASELINE, FittedLiteral(cr, input.title, TITLE_SIZE, FIGURE_WIDTH_PT - 8),
             TITLE_SIZE, Align::CENTRE);
    DrawDataPanel(cr, input);
    DrawDistributionPanel(cr, input);
}

std::string xml_escaped(std::string_view text)
{
    std::string out;
    for (char c : text)
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    return out;
}

// The SVG as cairo writes it, given the program's mark before its root, a
// <title> (its name in a viewer and to a screen reader: cairo draws text as
// glyph outlines) and a fixed id for its page group, which cairo numbers by
// the surfaces made in the process so far, so that the same figure gives
// the same bytes in every run.
void finish_svg(std::string *svg, std::string_view title)
{
    constexpr std::string_view OPEN = "<g id=\"";
    if (size_t at = svg->find(std::string(OPEN) + "surface"); at != std::string::npos) {
        const size_t from = at + OPEN.size(), to = svg->find('"', from);
        // Left as it is when the name comes again: something refers to it.
        if (to != std::string::npos && svg->find(svg->substr(from, to - from), to) == std::string::npos)
            svg->replace(from, to - from, "figure");
    }
    if (size_t open = svg->find("<svg"); open != std::string::npos) {
        if (size_t end = svg->find('>', open); end != std::string::npos)
            svg->insert(end + 1, "\n<title>" + xml_escaped(title) + "</title>");
        svg->insert(open, std::string(SVG_MARK_OPEN) + FIGURE_MARK + std::string(SVG_MARK_CLOSE) + "\n");
    }
}

void put32(std::string *s, size_t at, unsigned long v)
{
    for (int i = 0; i < 4; i++)
        (*s)[at + i] = (char)((v >> (24 - 8 * i)) & 255);
}

// A PNG chunk: the length of its data, its type, the data and their CRC.
std::string png_chunk(std::string_view type, std::string_view data)
{
    std::string chunk(4, '\0');
    put32(&chunk, 0, data.size());
    chunk += type;
    chunk += data;
    chunk.resize(chunk.size() + 4);
    put32(&chunk, chunk.size() - 4, crc32(crc32(0, nullptr, 0), (const Bytef *)&chunk[4], 4 + data.size()));
    return chunk;
}

// The PNG as cairo writes it, with two chunks after its header (the
// signature, 8 bytes, and IHDR, 25): the program's mark as its Software
// text, and pHYs telling its 300 dpi, so that it is placed at 3.4 in wide
// and not at the 72 dpi a PNG without one is taken to have.
void add_mark_and_resolution(std::string *png)
{
    std::string phys(9, '\0');
    const unsigned long ppm = (unsigned long)std::lround(PIXELS_PER_METRE);
    put32(&phys, 0, ppm);
    put32(&phys, 4, ppm);
    phys[8] = 1;   // unit: the metre
    if (png->size() > PNG_AFTER_IHDR && png->compare(12, 4, "IHDR") == 0)
        png->insert(PNG_AFTER_IHDR,
                    png_chunk("tEXt", std::string(PNG_MARK_KEY) + FIGURE_MARK) + png_chunk("pHYs", phys));
}

std::string failed(const char *what, cairo_status_t status)
{
    return std::string(what) + ": " + cairo_status_to_string(status);
}

FigureOutput draw(const FigureInput &input)
{
    FigureOutput out;
    auto whole = [](const ImpliedDecay &d, size_t bins) {
        return d.observed.size() == bins && d.expected.size() == bins && d.residual.size() == bins;
    };
    // With a response the phase function's decay is the record's tail (it
    // is drawn only without a refined one), the refined decay the whole record.
    const size_t bins = input.record ? (size_t)input.record->size : 0;
    if (!input.record || !input.analysis || !input.decay
        || !(input.response ? input.decay->observed.size() <= bins && whole(*input.decay, input.decay->observed.size())
                            : whole(*input.decay, bins))
        || (input.refined && !whole(input.refined->decay, bins))
        || (input.discrete && input.discrete->expected.size() != bins))
        return {"", "no record and analysis to draw"};
    // The readers know a width only as finite and positive; axes in seconds need one.
    if (input.bin_width_s && !(std::isfinite(*input.bin_width_s) && *input.bin_width_s > 0))
        return {"", "the bin width is not a finite, positive number of seconds"};
    const std::string title = Literal(input.title)[0].text;
    cairo_surface_t *surface;
    switch (input.format) {
    case FigureFormat::SVG:
        surface = cairo_svg_surface_create_for_stream(append, &out.bytes, FIGURE_WIDTH_PT, FIGURE_HEIGHT_PT);
        cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
        break;
    case FigureFormat::PDF:
        surface = cairo_pdf_surface_create_for_stream(append, &out.bytes, FIGURE_WIDTH_PT, FIGURE_HEIGHT_PT);
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, PDF_CREATOR);
        break;
    default: surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, PNG_WIDTH, PNG_HEIGHT); break;
    }
    cairo_t *cr = cairo_create(surface);
    if (input.format == FigureFormat::PNG)
        cairo_scale(cr, PNG_DPI / 72, PNG_DPI / 72);
    draw_page(cr, input);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && input.format == FigureFormat::PNG)
        status = cairo_surface_write_to_png_stream(surface, append, &out.bytes);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return {"", failed("the figure could not be drawn", status)};
    if (input.format == FigureFormat::SVG)
        finish_svg(&out.bytes, title);
    else if (input.format == FigureFormat::PNG)
        add_mark_and_resolution(&out.bytes);
    return out;
}

}   // namespace

FigureOutput DrawFigure(const FigureInput &input)
{
    try {
        return draw(input);
    } catch (const std::bad_alloc &) {
        return {"", "the figure could not be drawn: out of memory"};
    }
}

}   // namespace vortamel
