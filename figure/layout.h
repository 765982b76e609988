// The figure's page: sizes, panel boxes, type, lines and colours, in
// points (1/72 in) from the top left corner.
#pragma once

namespace vortamel {

// One journal column: 3.4 in (86 mm) wide, two panels stacked in 5 in.
inline constexpr double FIGURE_WIDTH_PT = 3.4 * 72;    // 244.8
inline constexpr double FIGURE_HEIGHT_PT = 5.0 * 72;   // 360
// The PNG at 300 dpi, as journals ask for line art on screens and in proofs:
// 1020 x 1500 pixels.
inline constexpr double PNG_DPI = 300;
inline constexpr int PNG_WIDTH = 1020;                         // 3.4 in x 300 dpi
inline constexpr int PNG_HEIGHT = 1500;                        // 5 in x 300 dpi
inline constexpr double PIXELS_PER_METRE = PNG_DPI / 0.0254;   // for the PNG's pHYs chunk

struct Box {
    double left, top, right, bottom;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

// Room on the left for the tick numbers and the rotated axis label, on the
// right for the density's; both panels share the plot's width so that they
// line up.
inline constexpr double PLOT_LEFT = 35;
inline constexpr double PLOT_RIGHT = FIGURE_WIDTH_PT - 33;

// Panel a: the title line, its legend strip, the counts, the residual strip
// under them and their shared time axis.
inline constexpr double TITLE_BASELINE = 10;
inline constexpr double LEGEND_A_BASELINE = 22;
inline constexpr Box DATA_BOX{PLOT_LEFT, 27, PLOT_RIGHT, 112};
inline constexpr Box RESIDUAL_BOX{PLOT_LEFT, 115, PLOT_RIGHT, 150};
// Panel b: the lifetime axis on top, the rate axis below, its legend strip
// at the foot of the page.
inline constexpr Box DISTRIBUTION_BOX{PLOT_LEFT, 201, PLOT_RIGHT, 318};
inline constexpr double LEGEND_B_BASELINE = 352;

// Type: DejaVu Sans, 7 pt, the title 8 pt; exponents smaller and raised.
inline constexpr char FONT_FAMILY[] = "DejaVu Sans";
inline constexpr double TITLE_SIZE = 8;
inline constexpr double TEXT_SIZE = 7;
inline constexpr double SUPERSCRIPT_SIZE = 5;
inline constexpr double SUPERSCRIPT_RISE = 3;
// Gaps between a frame and its tick numbers, and numbers and axis label.
inline constexpr double TICK_MAJOR = 2.5;
inline constexpr double TICK_MINOR = 1.5;
inline constexpr double NUMBER_GAP = 3;
// Numbers above a frame keep clear of the side axes' numbers centred on its
// corners (half a digit's height above the frame).
inline constexpr double TOP_NUMBER_GAP = 4.5;
inline constexpr double LABEL_GAP = 3;

// Legend strips: a sample this wide and high, a gap, the entry's text, and
// a wider gap before the next entry; the panels' letters at the left edge.
inline constexpr double LEGEND_SAMPLE = 9;
inline constexpr double LEGEND_SAMPLE_HEIGHT = 5;
inline constexpr double LEGEND_SAMPLE_GAP = 2.5;
inline constexpr double LEGEND_ENTRY_GAP = 9;
inline constexpr double PANEL_LETTER_X = 2;

// Lines: nothing thinner than 0.5 pt, which prints.
inline constexpr double FRAME_LINE = 0.5;
inline constexpr double CURVE_LINE = 0.9;
inline constexpr double THIN_CURVE_LINE = 0.5;   // the phase function's beside the refined distribution
inline constexpr double GUIDE_LINE = 0.5;
inline constexpr double ERROR_BAR_LINE = 0.5;

// Colours of the Okabe-Ito palette, told apart with every common form of
// colour blindness; the band is F's blue at a quarter on white, opaque, so
// that no viewer has to blend.
struct Colour {
    double r, g, b;
};
constexpr Colour Rgb(int hex) { return {((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0}; }
inline constexpr int COUNTS_RGB = 0x000000;         // black
inline constexpr int IMPLIED_RGB = 0xD55E00;        // vermillion
inline constexpr int DISCRETE_RGB = 0xCC79A7;       // reddish purple
inline constexpr int RESIDUAL_RGB = 0x555555;       // dark grey
inline constexpr int GUIDE_RGB = 0x999999;          // grey: the zero and +/-2 lines
inline constexpr int F_RGB = 0x0072B2;              // blue
inline constexpr int F_BAND_RGB = 0xBFDCEC;         // F_RGB at 25 % on white
inline constexpr int DENSITY_RGB = 0x009E73;        // bluish green
inline constexpr int DENSITY_BAND_RGB = 0xBFE7DC;   // DENSITY_RGB at 25 % on white
inline constexpr int RESPONSE_RGB = 0x56B4E9;       // sky blue: the instrument's response under the counts
inline constexpr int TEXT_RGB = 0x000000;

}   // namespace vortamel
