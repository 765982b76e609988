// The figure for papers: its axes in numbers (ticks, units, the ranges the
// panels choose), and the figure itself in each format, read back by
// independent decoders: the SVG by expat, the PNG by libpng (its size, its
// resolution, the curves' colours in their panels), the PDF by its frame.
#include <gtest/gtest.h>

#include <expat.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/implied_decay.h"
#include "core/record.h"
#include "core/record_analysis.h"
#include "core/refine.h"
#include "figure/figure.h"
#include "figure/layout.h"
#include "figure/panels.h"
#include "figure/ticks.h"
#include "readers/options.h"
#include "readers/record_file.h"

using namespace vortamel;

namespace {

std::vector<std::string> labels(const std::vector<Tick> &ticks)
{
    std::vector<std::string> out;
    for (const Tick &t : ticks)
        if (!t.label.empty())
            out.push_back(t.label);
    return out;
}

const std::string MINUS = "\u2212";

TEST(FigureTicks, LinearTicksAtRoundSteps)
{
    struct Case {
        double lo, hi;
        int most;
        std::vector<std::string> expected;
    } cases[] = {
        {0, 53, 6, {"0", "10", "20", "30", "40", "50"}},
        {0, 1, 6, {"0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {0, 0.025, 6, {"0", "0.005", "0.010", "0.015", "0.020", "0.025"}},
        {0, 1849, 6, {"0", "500", "1000", "1500"}},
        {-4, 4, 5, {MINUS + "4", MINUS + "2", "0", "2", "4"}},
        {0.3, 0.7, 6, {"0.3", "0.4", "0.5", "0.6", "0.7"}},
    };
    for (const Case &c : cases) {
        const std::vector<Tick> ticks = LinearTicks(c.lo, c.hi, c.most);
        EXPECT_EQ(labels(ticks), c.expected) << c.lo << ".." << c.hi;
        for (const Tick &t : ticks) {
            EXPECT_GE(t.value, c.lo - 1e-12);
            EXPECT_LE(t.value, c.hi + 1e-12);
        }
    }
    EXPECT_TRUE(LinearTicks(1, 1, 6).empty());
    EXPECT_TRUE(LinearTicks(0, INFINITY, 6).empty());
    EXPECT_TRUE(LinearTicks(NAN, 1, 6).empty());
}

TEST(FigureTicks, DecadesAndTheirMinorTicks)
{
    // The table's rates in reciprocal bins: four decades inside.
    std::vector<Tick> t = DecadeTicks(1.04e-4, 2.6, 6);
    EXPECT_EQ(labels(t), (std::vector<std::string>{"10^{" + MINUS + "3}", "10^{" + MINUS + "2}", "10^{" + MINUS + "1}",
                                                   "10^{0}"}));
    // 2..9 times each decade from 1e-4 (2e-4..9e-4 inside) up to 2e0.
    EXPECT_EQ(t.size() - 4, 8u + 8 + 8 + 8 + 1);
    for (const Tick &tick : t) {
        EXPECT_GE(tick.value, 1.04e-4);
        EXPECT_LE(tick.value, 2.6);
    }
    // Eleven decades: every second one labelled.
    EXPECT_EQ(labels(DecadeTicks(1, 1e10, 6)),
              (std::vector<std::string>{"10^{0}", "10^{2}", "10^{4}", "10^{6}", "10^{8}", "10^{10}"}));
    EXPECT_TRUE(DecadeTicks(0, 10, 6).empty());
    EXPECT_TRUE(DecadeTicks(10, 1, 6).empty());
}

TEST(FigureTicks, SymmetricTicksKeepOffTheEnds)
{
    struct Case {
        double reach;
        std::string v;
    } cases[] = {{3, "2"}, {4, "2"}, {12, "5"}, {50, "20"}, {100, "50"}, {1.5, "1"}};
    for (const Case &c : cases)
        EXPECT_EQ(labels(SymmetricTicks(c.reach)), (std::vector<std::string>{MINUS + c.v, "0", c.v})) << c.reach;
}

TEST(FigureTicks, RoundUpAndSignificantFigures)
{
    const double cases[][2] = {{0.0356, 0.05}, {0.0237, 0.025}, {0.011, 0.02}, {1, 1}, {7, 10}, {0.21, 0.25}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(RoundUp(c[0]), c[1]) << c[0];
    EXPECT_EQ(Significant(1.0712, 3), "1.07");
    EXPECT_EQ(Significant(0.08766, 3), "0.0877");
    EXPECT_EQ(Significant(1209.4, 3), "1209");
    EXPECT_EQ(Significant(2.5e7, 3), "2.5e+07");
    EXPECT_EQ(Significant(NAN, 3), "undefined");
}

TEST(FigureTicks, TimeUnits)
{
    struct Case {
        double seconds;
        const char *linear, *around;
    } cases[] = {
        {53e-9, "ns", "\u00b5s"},     {1849, "s", "s"},          {0.5e-12, "ps", "ps"},
        {1e-3, "ms", "ms"},           {999e-6, "\u00b5s", "ms"}, {0.6, "ms", "s"},
        {3e-5, "\u00b5s", "\u00b5s"}, {2e-15, "ps", "ps"},       {4e-10, "ps", "ns"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TimeUnitFor(c.seconds).name, c.linear) << c.seconds;
        EXPECT_EQ(TimeUnitAround(c.seconds).name, c.around) << c.seconds;
    }
    EXPECT_EQ(TimeUnitFor(53e-9).seconds, 1e-9);
    EXPECT_EQ(TimeUnitAround(NAN).name, "s");
}

// A table whose F climbs in a logistic step of width `width` (in ln k)
// around k0, from `low` (mass below the table) to `high` (mass above).
Analysis Step(double k0, double width, double low = 0, double high = 1)
{
    Analysis a;
    for (int i = 0; i < TABLE_ROWS; i++) {
        DistributionRow &r = a.rows[i];
        r.k = 1.04e-4 * std::exp(i * H / STEPS_PER_H);
        const double s = 1 / (1 + std::exp(-std::log(r.k / k0) / width));
        r.F = (float)(low + (high - low) * s);
        r.F_error = F_ERROR * std::sqrt(r.F);
        r.window = 1 + i % 5;
        r.lnk_error = LNK_ERROR * r.window;
        r.density = (float)((high - low) * s * (1 - s) / width * H / STEPS_PER_H);
    }
    return a;
}

TEST(FigureRanges, RatesShownCoverTheRiseOfF)
{
    struct Case {
        double k0, width, low, high, bin_width;
    } cases[] = {
        {0.01, 0.2, 0, 1, 1},        // a narrow step in reciprocal bins
        {0.01, 0.2, 0, 1, 16e-12},   // the same in s^-1 for bins of 16 ps
        {1e-3, 1.5, 0.3, 0.95, 1},   // broad, mass below and above the table
        {0.3, 0.1, 0, 1, 10.274},    // near the table's top, bins of 10.274 s
    };
    for (const Case &c : cases) {
        const Analysis a = Step(c.k0, c.width, c.low, c.high);
        const RateRange r = ShownRates(a, c.bin_width);
        const double table_lo = a.rows[0].k / c.bin_width, table_hi = a.rows[TABLE_ROWS - 1].k / c.bin_width;
        EXPECT_GE(r.lo, table_lo * (1 - 1e-12)) << c.k0;
        EXPECT_LE(r.hi, table_hi * (1 + 1e-12)) << c.k0;
        // Each end is a whole decade, or the table's end.
        for (double end : {r.lo, r.hi}) {
            const double decades = std::log10(end);
            EXPECT_TRUE(std::fabs(decades - std::round(decades)) < 1e-9 || end == table_lo || end == table_hi)
                << c.k0 << ": " << end;
        }
        // Half a decade at least beyond the rows where F makes 0.1 % and
        // 99.9 % of its rise, unless the table ends first.
        const double rise = a.rows[TABLE_ROWS - 1].F - a.rows[0].F;
        for (int i = 0; i < TABLE_ROWS; i++) {
            const double made = (a.rows[i].F - a.rows[0].F) / rise;
            const double k = a.rows[i].k / c.bin_width;
            if (made >= 0.001 && made <= 0.999) {
                EXPECT_LE(r.lo, std::max(table_lo, k / std::sqrt(10.0)) * (1 + 1e-12)) << c.k0;
                EXPECT_GE(r.hi, std::min(table_hi, k * std::sqrt(10.0)) * (1 - 1e-12)) << c.k0;
            }
        }
        EXPECT_GE(a.rows[r.first].k / c.bin_width, r.lo * (1 - 1e-12));
        EXPECT_LE(a.rows[r.last].k / c.bin_width, r.hi * (1 + 1e-12));
        EXPECT_TRUE(r.first == 0 || a.rows[r.first - 1].k / c.bin_width < r.lo);
        EXPECT_TRUE(r.last == TABLE_ROWS - 1 || a.rows[r.last + 1].k / c.bin_width > r.hi);
    }
    // F that does not rise: the whole table.
    Analysis flat = Step(0.01, 0.2, 0.5, 0.5);
    RateRange r = ShownRates(flat, 1);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, TABLE_ROWS - 1);
}

TEST(FigureRanges, DensityAxisHoldsEveryPeakAndErrorBar)
{
    for (double width : {0.05, 0.2, 1.0}) {
        const Analysis a = Step(0.01, width);
        const RateRange r = ShownRates(a, 1);
        double most = 0;
        for (int i = r.first; i <= r.last; i++) {
            EXPECT_DOUBLE_EQ(DensityError(a.rows[i]), a.rows[i].F_error / (2 * a.rows[i].window));
            most = std::max(most, a.rows[i].density + DensityError(a.rows[i]));
        }
        const double top = DensityTop(a, r);
        EXPECT_GE(top, 1.05 * most) << width;
        EXPECT_LE(top, 2.5 * most) << width;   // scaled to the data, not a fixed axis
    }
    Analysis none;
    EXPECT_EQ(DensityTop(none, {1, 2, 0, 3}), 0.01);
}

// The figures of a golden record with two rates and of the example's single
// rate, whose density peaks above the screen's fixed axis (0.02).
class Figures : public ::testing::Test {
protected:
    struct Analysed {
        Record record;
        Analysis analysis;
        ImpliedDecay decay;
        Refined refined;
    };
    static std::map<std::string, Analysed> *analysed;

    static void SetUpTestSuite()
    {
        analysed = new std::map<std::string, Analysed>;
        for (const char *path : {VORTAMEL_SOURCE_DIR "/tests/golden/records/two_step.txt",
                                 VORTAMEL_SOURCE_DIR "/examples/single_exp.txt"}) {
            RecordResult read = ReadRecordFile(path);
            ASSERT_TRUE(read.ok()) << read.error;
            Analysed &a = (*analysed)[path];
            a.record = read.record;
            a.analysis = Analyse(a.record);
            a.decay = ImplyDecay(a.record, a.analysis);
            a.refined = Refine(a.record, a.analysis);
        }
    }
    static void TearDownTestSuite() { delete analysed; }

    static FigureOutput Draw(FigureFormat format, const std::string &title = "two_step.txt",
                             const char *path = VORTAMEL_SOURCE_DIR "/tests/golden/records/two_step.txt",
                             std::optional<double> bin_width_s = std::nullopt, bool refined = false)
    {
        const Analysed &a = analysed->at(path);
        return DrawFigure(
            {&a.record, &a.analysis, &a.decay, title, bin_width_s, format, refined ? &a.refined : nullptr});
    }
};
std::map<std::string, Figures::Analysed> *Figures::analysed;

// What expat sees of an SVG: the elements by name, the root's size, the
// title's text and the path data.
struct Svg {
    bool parsed = false;
    std::map<std::string, int> elements;
    std::string width, height, title, paths;
    bool in_title = false;
};

Svg ParseSvg(const std::string &text)
{
    Svg svg;
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &svg);
    XML_SetElementHandler(
        p,
        [](void *data, const XML_Char *name, const XML_Char **attributes) {
            Svg &s = *static_cast<Svg *>(data);
            s.elements[name]++;
            s.in_title = std::strcmp(name, "title") == 0;
            for (int i = 0; attributes[i]; i += 2) {
                const std::string key = attributes[i];
                if (std::strcmp(name, "svg") == 0 && key == "width")
                    s.width = attributes[i + 1];
                if (std::strcmp(name, "svg") == 0 && key == "height")
                    s.height = attributes[i + 1];
                if (std::strcmp(name, "path") == 0 && key == "d")
                    s.paths += std::string(attributes[i + 1]) + "\n";
            }
        },
        [](void *data, const XML_Char *) { static_cast<Svg *>(data)->in_title = false; });
    XML_SetCharacterDataHandler(p, [](void *data, const XML_Char *text, int n) {
        Svg &s = *static_cast<Svg *>(data);
        if (s.in_title)
            s.title.append(text, n);
    });
    svg.parsed = XML_Parse(p, text.data(), (int)text.size(), 1) == XML_STATUS_OK;
    XML_ParserFree(p);
    return svg;
}

TEST_F(Figures, SvgIsXmlWithItsCurvesAndTitle)
{
    const FigureOutput out = Draw(FigureFormat::SVG, "two_step.txt, column 2 <&>");
    ASSERT_EQ(out.error, "");
    const Svg svg = ParseSvg(out.bytes);
    ASSERT_TRUE(svg.parsed) << out.bytes.substr(0, 400);
    EXPECT_EQ(svg.width, "244.8pt");
    EXPECT_EQ(svg.height, "360pt");
    EXPECT_EQ(svg.title, "two_step.txt, column 2 <&>");
    // Frames, ticks, the curves and the glyphs of the text are paths; the
    // counts alone are hundreds of dots in one of them.
    EXPECT_GT(svg.elements.at("path"), 50);
    EXPECT_EQ(svg.paths.find("nan"), std::string::npos);
    EXPECT_EQ(svg.paths.find("inf"), std::string::npos);
    // A record of 4000 bins stays a file of reasonable size.
    EXPECT_LT(out.bytes.size(), 400000u);
    // The same figure, the same bytes: cairo's count of surfaces made so
    // far does not reach the file.
    EXPECT_TRUE(Draw(FigureFormat::SVG, "two_step.txt, column 2 <&>").bytes == out.bytes);
}

TEST_F(Figures, TitlesOfAnyBytesAreDrawn)
{
    // Invalid UTF-8 and control characters, which cairo refuses to draw,
    // and a name far wider than the page.
    for (const std::string &title : {std::string("bad\xff\xfe name\x01\x1b[31m.txt"), std::string("\xe2\x82"),
                                     std::string(500, 'x') + "\xc3\xa9.txt", std::string()}) {
        const FigureOutput out = Draw(FigureFormat::SVG, title);
        ASSERT_EQ(out.error, "") << title;
        const Svg svg = ParseSvg(out.bytes);
        EXPECT_TRUE(svg.parsed) << title;
        EXPECT_EQ(svg.title.find('\x1b'), std::string::npos);
    }
}

struct Png {
    png_uint_32 width = 0, height = 0;
    png_uint_32 x_ppm = 0, y_ppm = 0;
    int ppm_unit = -1;
    std::vector<std::vector<png_byte>> rows;   // RGB
    int rgb(int x, int y) const { return rows[y][3 * x] << 16 | rows[y][3 * x + 1] << 8 | rows[y][3 * x + 2]; }
};

bool DecodePng(const std::string &bytes, Png *out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Source {
        const std::string *bytes;
        size_t at;
    } source{&bytes, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep data, size_t n) {
        Source &s = *static_cast<Source *>(png_get_io_ptr(p));
        if (s.at + n > s.bytes->size())
            png_error(p, "truncated");
        std::memcpy(data, s.bytes->data() + s.at, n);
        s.at += n;
    });
    png_read_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    png_get_pHYs(png, info, &out->x_ppm, &out->y_ppm, &out->ppm_unit);
    png_set_strip_alpha(png);
    png_set_expand(png);
    png_read_update_info(png, info);
    out->rows.assign(out->height, std::vector<png_byte>(png_get_rowbytes(png, info)));
    for (png_uint_32 y = 0; y < out->height; y++)
        png_read_row(png, out->rows[y].data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Pixels of exactly `rgb` inside a box of the page (inset by two pixels, off
// its frame), and the highest row holding one.
struct Found {
    int count = 0;
    int top = -1;
};
Found Pixels(const Png &png, const Box &box, int rgb)
{
    const double s = PNG_DPI / 72;
    Found f;
    for (int y = (int)(box.top * s) + 2; y < (int)(box.bottom * s) - 2; y++)
        for (int x = (int)(box.left * s) + 2; x < (int)(box.right * s) - 2; x++)
            if (png.rgb(x, y) == rgb) {
                f.top = f.count++ == 0 ? y : f.top;
            }
    return f;
}

TEST_F(Figures, PngAtItsSizeWithEachCurveInItsPanel)
{
    const FigureOutput out = Draw(FigureFormat::PNG);
    ASSERT_EQ(out.error, "");
    Png png;
    ASSERT_TRUE(DecodePng(out.bytes, &png));
    EXPECT_EQ(png.width, (png_uint_32)std::lround(FIGURE_WIDTH_PT / 72 * PNG_DPI));
    EXPECT_EQ(png.height, (png_uint_32)std::lround(FIGURE_HEIGHT_PT / 72 * PNG_DPI));
    EXPECT_EQ(png.ppm_unit, PNG_RESOLUTION_METER);
    EXPECT_EQ(png.x_ppm, 11811u);   // 300 per inch
    EXPECT_EQ(png.y_ppm, 11811u);
    EXPECT_EQ(png.rgb(2, 2), 0xffffff);
    EXPECT_EQ(png.rgb((int)png.width - 3, (int)png.height - 3), 0xffffff);

    EXPECT_GT(Pixels(png, DATA_BOX, IMPLIED_RGB).count, 100);
    EXPECT_GT(Pixels(png, DATA_BOX, COUNTS_RGB).count, 100);
    EXPECT_GT(Pixels(png, RESIDUAL_BOX, RESIDUAL_RGB).count, 100);
    EXPECT_GT(Pixels(png, DISTRIBUTION_BOX, F_RGB).count, 100);
    EXPECT_GT(Pixels(png, DISTRIBUTION_BOX, F_BAND_RGB).count, 1000);
    EXPECT_GT(Pixels(png, DISTRIBUTION_BOX, DENSITY_RGB).count, 100);
    for (int rgb : {F_RGB, F_BAND_RGB, DENSITY_RGB}) {
        EXPECT_EQ(Pixels(png, DATA_BOX, rgb).count, 0) << std::hex << rgb;
        EXPECT_EQ(Pixels(png, RESIDUAL_BOX, rgb).count, 0) << std::hex << rgb;
    }
    EXPECT_EQ(Pixels(png, DISTRIBUTION_BOX, IMPLIED_RGB).count, 0);
}

// The refined distribution takes the main curves: no band of the phase
// function's F, its own density peak held by the axis, its decay in panel
// a; a refined decay of another record is refused.
TEST_F(Figures, RefinedDistributionIsTheMainCurves)
{
    const char *example = VORTAMEL_SOURCE_DIR "/examples/single_exp.txt";
    Png png;
    ASSERT_TRUE(DecodePng(Draw(FigureFormat::PNG, "single_exp.txt", example, std::nullopt, true).bytes, &png));
    EXPECT_LT(Pixels(png, DISTRIBUTION_BOX, F_BAND_RGB).count,
              50);   // a few of the lines' edges; the band fills thousands
    EXPECT_GT(Pixels(png, DISTRIBUTION_BOX, F_RGB).count, 100);
    EXPECT_GT(Pixels(png, DATA_BOX, IMPLIED_RGB).count, 100);
    const Found density = Pixels(png, DISTRIBUTION_BOX, DENSITY_RGB);
    const double s = PNG_DPI / 72, top = DISTRIBUTION_BOX.top * s, bottom = DISTRIBUTION_BOX.bottom * s;
    EXPECT_GT(density.top, top + 0.04 * (bottom - top));
    EXPECT_LT(density.top, (top + bottom) / 2);

    const Analysed &a = analysed->at(example);
    const Analysed &other = analysed->at(VORTAMEL_SOURCE_DIR "/tests/golden/records/two_step.txt");
    FigureInput in{&a.record, &a.analysis, &a.decay, "mixed", std::nullopt, FigureFormat::SVG, &other.refined};
    EXPECT_EQ(DrawFigure(in).error, "no record and analysis to draw");
}

// Resampled bands shade the refined F and density: the two band colours
// fill the distribution's panel, and no band is drawn without them.
TEST_F(Figures, RefinedBandsUnderTheRefinedCurves)
{
    const char *path = VORTAMEL_SOURCE_DIR "/tests/golden/records/lognormal_broad.txt";
    const RecordResult read = ReadRecordFile(path);
    ASSERT_TRUE(read.ok()) << read.error;
    const RecordAnalysis a = AnalyseRecord(read.record, nullptr, Stages{.discrete = false, .resamples = 12});
    ASSERT_TRUE(a.refined && a.bands && a.bands->refined) << (a.bands ? a.bands->error : "no bands");
    FigureInput in{&read.record, &a.analysis, &a.decay, "bands", std::nullopt, FigureFormat::PNG, &*a.refined};
    Png without, with;
    ASSERT_TRUE(DecodePng(DrawFigure(in).bytes, &without));
    in.refined_bands = &*a.bands->refined;
    ASSERT_TRUE(DecodePng(DrawFigure(in).bytes, &with));
    for (int rgb : {F_BAND_RGB, DENSITY_BAND_RGB}) {
        EXPECT_GT(Pixels(with, DISTRIBUTION_BOX, rgb).count, 1000) << std::hex << rgb;
        EXPECT_LT(Pixels(without, DISTRIBUTION_BOX, rgb).count, 50) << std::hex << rgb;
    }
}

// A decay fitted through its response: the response drawn in panel a
// under the counts, in its colour, and nowhere without one.
TEST_F(Figures, ResponseUnderTheCounts)
{
    ReadingOptions options;
    ASSERT_EQ(ParseReadingOptions(
                  {{"counts", "true"}, {"column", "counts"}, {"irf", VORTAMEL_SOURCE_DIR "/tests/response/irf.csv"}},
                  [](const std::string &name) { return name; }, &options),
              "");
    const ResponseFile response = ReadResponseFile(options.response, options.input);
    ASSERT_TRUE(response.ok()) << response.error;
    const std::vector<PreparedRecord> read =
        ReadFileRecords(VORTAMEL_SOURCE_DIR "/tests/response/decay.csv", options, {}, &response);
    ASSERT_TRUE(read.at(0).result.ok() && read[0].response) << read[0].result.error;
    const RecordAnalysis a =
        AnalyseRecord(read[0].result.record, nullptr, StagesOf(read[0], Stages{.discrete = false}));
    ASSERT_TRUE(a.refined && a.refined->error.empty() && a.response && a.response->ok());
    FigureInput in{&read[0].result.record, &a.analysis,       &a.decay,   "decay.csv",
                   std::nullopt,           FigureFormat::PNG, &*a.refined};
    in.response = &read[0].response->response;
    Png without, with;
    ASSERT_TRUE(DecodePng(DrawFigure(in).bytes, &with));
    // The same record analysed as if it held the decay alone.
    const RecordAnalysis alone = AnalyseRecord(read[0].result.record, nullptr, Stages{.discrete = false});
    ASSERT_TRUE(alone.refined);
    const FigureInput plain{&read[0].result.record, &alone.analysis,   &alone.decay,   "decay.csv",
                            std::nullopt,           FigureFormat::PNG, &*alone.refined};
    ASSERT_TRUE(DecodePng(DrawFigure(plain).bytes, &without));
    EXPECT_GT(Pixels(with, DATA_BOX, RESPONSE_RGB).count, 100);
    EXPECT_GT(Pixels(with, DATA_BOX, COUNTS_RGB).count, 100);
    EXPECT_GT(Pixels(with, DATA_BOX, IMPLIED_RGB).count, 100);
    EXPECT_EQ(Pixels(without, DATA_BOX, RESPONSE_RGB).count, 0);
    EXPECT_EQ(Pixels(with, DISTRIBUTION_BOX, RESPONSE_RGB).count, 0);
}

TEST_F(Figures, DensityPeakAboveTheScreensAxisIsNotCutOff)
{
    const char *example = VORTAMEL_SOURCE_DIR "/examples/single_exp.txt";
    const Analysis &a = analysed->at(example).analysis;
    float peak = 0;
    for (const DistributionRow &r : a.rows)
        peak = std::max(peak, r.density);
    ASSERT_GT(peak, 0.02f);   // the screen's density axis ends at 0.02
    Png png;
    ASSERT_TRUE(DecodePng(Draw(FigureFormat::PNG, "single_exp.txt", example, 1e-9).bytes, &png));
    const Found density = Pixels(png, DISTRIBUTION_BOX, DENSITY_RGB);
    ASSERT_GT(density.count, 0);
    const double s = PNG_DPI / 72, top = DISTRIBUTION_BOX.top * s, bottom = DISTRIBUTION_BOX.bottom * s;
    // Its highest point (an error bar's end) below the frame's top, with
    // the axis's 5 % margin; and up in the upper half, not squeezed.
    EXPECT_GT(density.top, top + 0.04 * (bottom - top));
    EXPECT_LT(density.top, (top + bottom) / 2);
}

TEST_F(Figures, PdfIsAWholeDocument)
{
    const FigureOutput out =
        Draw(FigureFormat::PDF, "two_step.txt", VORTAMEL_SOURCE_DIR "/tests/golden/records/two_step.txt", 16e-12);
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.bytes.substr(0, 5), "%PDF-");
    std::string end = out.bytes.substr(out.bytes.size() - 8);
    end.erase(end.find_last_not_of("\r\n") + 1);
    EXPECT_EQ(end.substr(end.size() - 5), "%%EOF");
    EXPECT_NE(out.bytes.find("/MediaBox [ 0 0 244.8 360 ]"), std::string::npos);
}

// An analysis that explains nothing (NaN throughout) and a record of one
// bin still give a figure, with no NaN reaching the drawing.
TEST(FigureEdges, NothingToShowStillDraws)
{
    RecordResult one = MakeRecord(std::vector<float>{5}, "one");
    ASSERT_TRUE(one.ok()) << one.error;
    Analysis a = Step(0.01, 0.2);
    for (DistributionRow &r : a.rows)
        r.F = r.density = NAN;
    ImpliedDecay nan = ImplyDecay(one.record, a);
    for (const Analysis &analysis : {a, Analyse(one.record)}) {
        const ImpliedDecay decay = ImplyDecay(one.record, analysis);
        for (FigureFormat f : {FigureFormat::SVG, FigureFormat::PNG}) {
            const FigureOutput out = DrawFigure({&one.record, &analysis, &decay, "one", std::nullopt, f});
            EXPECT_EQ(out.error, "");
            EXPECT_FALSE(out.bytes.empty());
            if (f == FigureFormat::SVG) {
                const Svg svg = ParseSvg(out.bytes);
                EXPECT_TRUE(svg.parsed);
                EXPECT_EQ(svg.paths.find("nan"), std::string::npos);
            }
        }
    }
    // A bin width that no reader gives.
    for (double width : {(double)NAN, 0.0, -1e-9, (double)INFINITY})
        EXPECT_NE(DrawFigure({&one.record, &a, &nan, "one", width, FigureFormat::SVG}).error, "") << width;
    // A decay that is not the record's.
    EXPECT_NE(DrawFigure({&one.record, &a, nullptr, "one", std::nullopt, FigureFormat::SVG}).error, "");
    ImpliedDecay other = nan;
    other.observed.push_back(1);
    EXPECT_NE(DrawFigure({&one.record, &a, &other, "one", std::nullopt, FigureFormat::SVG}).error, "");
}

TEST(FigureFormats, ByExtension)
{
    struct Case {
        const char *name;
        bool ok;
        FigureFormat format;
    } cases[] = {
        {"fig.svg", true, FigureFormat::SVG},
        {"fig.PDF", true, FigureFormat::PDF},
        {"a/b.c/fig.png", true, FigureFormat::PNG},
        {"fig.jpg", false, {}},
        {"fig", false, {}},
        {"dir.png/fig", false, {}},
        {"fig.svg.gz", false, {}},
        {".png", false, {}},
        {"a/.svg", false, {}},
        {"a/b.Svg", true, FigureFormat::SVG},
    };
    for (const Case &c : cases) {
        FigureFormat f = FigureFormat::SVG;
        EXPECT_EQ(FigureFormatOf(c.name, &f), c.ok) << c.name;
        EXPECT_TRUE(!c.ok || f == c.format) << c.name;
    }
}

}   // namespace
