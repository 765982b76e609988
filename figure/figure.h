// The figure of one analysed record, for a paper: its data with the decay
// the distribution implies, and the distribution itself. Shared by the
// drawing library (figure/, which links cairo) and the program, which opens
// that library as a loadable module only when a figure is asked for, so that
// no other run loads cairo and the libraries below it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/analysis.h"
#include "core/bands.h"
#include "core/discrete.h"
#include "core/implied_decay.h"
#include "core/record.h"
#include "core/refine.h"
#include "core/response.h"
#include "vortamel/version.h"

namespace vortamel {

enum class FigureFormat { SVG, PDF, PNG };

// The format a figure's file name asks for by its extension, .svg, .pdf or
// .png in any case, after a name ("a/.png" has none); false for any other.
inline bool FigureFormatOf(std::string_view path, FigureFormat *format)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || path[dot - 1] == '/'
        || path.find('/', dot) != std::string_view::npos)
        return false;
    std::string ext;
    for (char c : path.substr(dot + 1))
        ext += (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "svg")
        *format = FigureFormat::SVG;
    else if (ext == "pdf")
        *format = FigureFormat::PDF;
    else if (ext == "png")
        *format = FigureFormat::PNG;
    else
        return false;
    return true;
}

// The mark by which a later run knows a file as a figure this program drew:
// an XML comment before an SVG's root, the Software text of a PNG right
// after its header; a PDF names the program as its creator, in the
// document information at its end. Any version's mark is the program's.
#define VORTAMEL_FIGURE_MARK_BEGIN "Vortamel "
#define VORTAMEL_FIGURE_MARK_END " figure"
inline constexpr char FIGURE_MARK[] = VORTAMEL_FIGURE_MARK_BEGIN VORTAMEL_VERSION VORTAMEL_FIGURE_MARK_END;
inline constexpr std::string_view SVG_MARK_OPEN = "<!-- ", SVG_MARK_CLOSE = " -->";
inline constexpr std::string_view PNG_MARK_KEY{"Software\0", 9};
inline constexpr size_t PNG_AFTER_IHDR = 8 + 25;   // the signature, then the header chunk
inline constexpr char PDF_CREATOR[] = "vortamel";

// Whether a file of `format` with these first and last bytes (the first and
// last few kilobytes) is a figure of this program.
inline bool IsFigureFile(FigureFormat format, std::string_view head, std::string_view tail)
{
    auto is_mark = [](std::string_view text) {
        constexpr std::string_view BEGIN = VORTAMEL_FIGURE_MARK_BEGIN, END = VORTAMEL_FIGURE_MARK_END;
        return text.size() > BEGIN.size() + END.size() && text.starts_with(BEGIN) && text.ends_with(END)
               && text.find_first_of("\n<>") == std::string_view::npos;
    };
    switch (format) {
    case FigureFormat::SVG: {
        const size_t open = head.find(SVG_MARK_OPEN), root = head.find("<svg");
        if (!head.starts_with("<?xml") || open == std::string_view::npos || root == std::string_view::npos
            || open > root)
            return false;
        const size_t text = open + SVG_MARK_OPEN.size(), close = head.find(SVG_MARK_CLOSE, text);
        return close != std::string_view::npos && close < root && is_mark(head.substr(text, close - text));
    }
    case FigureFormat::PNG: {
        constexpr std::string_view SIGNATURE{"\x89PNG\r\n\x1a\n", 8};
        if (!head.starts_with(SIGNATURE) || head.size() < PNG_AFTER_IHDR + 8
            || head.substr(PNG_AFTER_IHDR + 4, 4) != "tEXt")
            return false;
        size_t length = 0;
        for (size_t i = 0; i < 4; i++)
            length = length << 8 | (unsigned char)head[PNG_AFTER_IHDR + i];
        const std::string_view data = head.substr(PNG_AFTER_IHDR + 8, length);
        return data.size() == length && data.starts_with(PNG_MARK_KEY) && is_mark(data.substr(PNG_MARK_KEY.size()));
    }
    case FigureFormat::PDF:
        return head.starts_with("%PDF-")
               && tail.find(std::string("/Creator (") + PDF_CREATOR + ")") != std::string_view::npos;
    }
    return false;
}

struct FigureInput {
    const Record *record = nullptr;        // the record as analysed
    const Analysis *analysis = nullptr;    // its analysis
    const ImpliedDecay *decay = nullptr;   // ImplyDecay(*record, *analysis)
    std::string title;                     // the record's name, as the figure's title
    std::optional<double> bin_width_s;     // seconds per bin, when known; else axes in bins
    FigureFormat format = FigureFormat::SVG;
    // The refined distribution, when there is one (null: none): panel b's
    // main curves, the phase function's drawn thin, and panel a's decay.
    const Refined *refined = nullptr;
    // Its resampled bands, when there are some (null: none): the 90 % bands
    // of F and of the density under the refined curves.
    const EstimateBands *refined_bands = nullptr;
    // The best discrete model, when the discrete fits found one (null:
    // none): the decay it implies, a line in panel a beside the
    // distribution's.
    const DiscreteModel *discrete = nullptr;
    // The instrument's response over the record's bins, when the decay was
    // fitted through it (null: none): drawn in panel a under the counts,
    // scaled to their peak.
    const Response *response = nullptr;
};

// The file's bytes, or why there are none (`error` not empty).
struct FigureOutput {
    std::string bytes;
    std::string error;
};

// The figure: a single journal column (FIGURE_WIDTH_PT x FIGURE_HEIGHT_PT
// of figure/layout.h; a PNG at 300 dpi), panel a the record's counts per bin
// against time with the implied decay over them and the normalised
// residuals beneath, panel b F(k) with its error band and the density
// dF/dln k with error bars against k, lifetime on the top axis; with a
// refined distribution, its F, density and implied decay instead, the
// phase function's F and density as thin lines, and with resampled bands
// the refined 90 % bands of F and the density beneath; with a discrete
// model its implied decay in panel a, dashed over the distribution's. The title
// may hold any bytes: invalid UTF-8 and control characters are shown as
// replacement characters, a name too long for the width is cut in the
// middle. Errors (cairo's, memory) come back in `error`; nothing is thrown.
FigureOutput DrawFigure(const FigureInput &input);

// The module's entry point, looked up by name with dlsym: DrawFigure with
// C linkage. The input's layout is the one of this header, so the module
// must come from the same build as the program: it tells its build by its
// stamp, the second symbol it exports.
inline constexpr char FIGURE_MODULE[] = "vortamel-figure.so";
inline constexpr char FIGURE_ENTRY[] = "vortamel_figure_v1";
using FigureEntry = void (*)(const FigureInput *input, FigureOutput *output);
inline constexpr char FIGURE_STAMP_ENTRY[] = "vortamel_figure_stamp";
using FigureStampEntry = const char *(*)();

// The build's stamp, which the program and its module must share: the
// version, the stamp of the types above and of the compiler
// (vortamel/version.h), and the C++ library's ABI, a compile option that
// chooses std::string's layout (libstdc++'s _GLIBCXX_USE_CXX11_ABI).
#define VORTAMEL_QUOTED(x) #x
#define VORTAMEL_TEXT_OF(x) VORTAMEL_QUOTED(x)
inline constexpr char FIGURE_BUILD_STAMP[] =
    VORTAMEL_VERSION "-" VORTAMEL_ABI_STAMP "-abi" VORTAMEL_TEXT_OF(_GLIBCXX_USE_CXX11_ABI);

}   // namespace vortamel

extern "C" void vortamel_figure_v1(const vortamel::FigureInput *input, vortamel::FigureOutput *output);
extern "C" const char *vortamel_figure_stamp();
