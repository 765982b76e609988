// What the screen draws of an analysis, driven the way the program drives it:
// the screen opened, the analysis run with the screen's progress hook (a check
// mark as each of steps 1 and 2 finishes, the plot area set again after each),
// then its curves drawn: the phase function as yellow circles, F as cyan
// segments, the density as magenta dots with a bar across each row's window.
// Every coordinate is checked against the plot mapping written out from its
// definition, and that mapping against literal values.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/record.h"
#include "core/scalars.h"
#include "display/graphics.h"
#include "display/plotmap.h"
#include "display/screen.h"

namespace {

using vortamel::rate;

// The plot mapping from its definition: 97 pixels a decade of grid rate,
// starting 4.1 decades below k = 1, and 41 pixels a line for the value p,
// p = 0 on line 10, s lines a unit of p; both cut toward zero.
int X(float k) { return (int)((std::log10((double)k) + 4.1) * 97); }
int Y(float p, int s) { return (int)((10 - (double)s * p + 0.5) * 41); }
int Xk(int n) { return X(rate(n)); }

const std::vector<int> PANEL = {400, 10, 630, 470};
const std::vector<int> PLOT_AREA = {10, 10, 400, 470};

std::vector<int> Args(const GraphCall &c, int n) { return std::vector<int>(c.arg, c.arg + n); }
std::vector<int> Viewport(const GraphCall &c) { return std::vector<int>(c.vp, c.vp + 4); }

void ExpectCall(const GraphCall &c, GraphCall::Op op, const std::vector<int> &args, const std::string &what)
{
    EXPECT_EQ(c.op, op) << what;
    EXPECT_EQ(Args(c, (int)args.size()), args) << what;
}

// A check mark: the panel, yellow, a short stroke down and a longer one up
// to the top of the step's text line (255 for step 1, 20 lower for each next).
void ExpectCheckMark(const std::vector<GraphCall> &calls, size_t p, int step)
{
    const int y = step == 1 ? 255 : 275;
    const std::string what = "check mark " + std::to_string(step);
    ExpectCall(calls[p], GraphCall::SETVIEWPORT, {400, 10, 630, 470, 1}, what + ": panel");
    ExpectCall(calls[p + 1], GraphCall::SETCOLOR, {14}, what + ": colour");
    ExpectCall(calls[p + 2], GraphCall::LINE, {25, y + 10, 30, y + 15}, what + ": stroke down");
    ExpectCall(calls[p + 3], GraphCall::LINE, {30, y + 15, 40, y}, what + ": stroke up");
    for (size_t s = p + 2; s <= p + 3; s++) {
        EXPECT_EQ(calls[s].colour, 14) << what;
        EXPECT_EQ(Viewport(calls[s]), PANEL) << what;
    }
    ExpectCall(calls[p + 4], GraphCall::SETVIEWPORT, {10, 10, 400, 470, 1}, what + ": plot area after it");
}

// Where the curves start in the recorded calls: two check marks of four
// calls, each followed by the plot area.
constexpr size_t MARKS = 2 * 5;
constexpr size_t CIRCLES = MARKS;            // 414 x (colour, circle)
constexpr size_t CYAN = CIRCLES + 2 * 414;   // colour, then 416 segments
constexpr size_t MAGENTA = CYAN + 1 + 416;   // colour, then 415 x (dot, bar)
constexpr size_t ALL = MAGENTA + 1 + 2 * 415;

// The decay of 10000 events at the rate 0.01 per bin, analysed on the screen.
class Curves : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::vector<float> values(8000);
        for (int n = 0; n < 8000; n++)
            values[n] = (float)(10000 * (1 - std::exp(-0.01 * (n + 1))));
        vortamel::RecordResult r = vortamel::MakeRecord(values, "exponential");
        ASSERT_TRUE(r.ok()) << r.error;

        graph_allow_window(false);
        vortamel::OpenScreen();
        graph_record(&calls);
        vortamel::Progress p = vortamel::ScreenProgress();
        a = vortamel::Analyse(r.record, &p);
        vortamel::DrawCurves(a);
        graph_record(nullptr);
    }
    void SetUp() override { ASSERT_EQ(calls.size(), ALL); }

    static std::vector<GraphCall> calls;
    static vortamel::Analysis a;
};
std::vector<GraphCall> Curves::calls;
vortamel::Analysis Curves::a;

}   // namespace

TEST(PlotMapping, LiteralValues)
{
    // Grid rates: k_0 = 5e-5 lies 0.2 decades below the start, k_18 just below it.
    EXPECT_EQ(Xk(0), -19);
    EXPECT_EQ(Xk(1), -18);
    EXPECT_EQ(Xk(17), -1);
    EXPECT_EQ(Xk(18), 0);
    EXPECT_EQ(Xk(36), 17);
    EXPECT_EQ(Xk(-35), -55);
    EXPECT_EQ(Xk(414), 407);
    EXPECT_EQ(Xk(416), 409);
    // Decades 97 pixels apart, 1e-4 at 9.7.
    EXPECT_EQ(X(1e-4f), 9);
    EXPECT_EQ(X(1e-3f), 106);
    EXPECT_EQ(X(1e-2f), 203);
    EXPECT_EQ(X(1.0f), 397);
    // s = 10 for the phase and F: 0 at 430.5, 1/2 at 225.5, 1 at 20.5.
    EXPECT_EQ(Y(0, 10), 430);
    EXPECT_EQ(Y(0.25f, 10), 328);
    EXPECT_EQ(Y(0.5f, 10), 225);
    EXPECT_EQ(Y(1, 10), 20);
    // s = 500 for the density: 0.002 a grid line, 0.02 on line 0.
    EXPECT_EQ(Y(0, 500), 430);
    EXPECT_EQ(Y(0.002f, 500), 389);
    EXPECT_EQ(Y(0.004f, 500), 348);
    EXPECT_EQ(Y(0.02f, 500), 20);

    // The display's mapping is this one.
    for (int n = -40; n <= 460; n++)
        ASSERT_EQ(vortamel::PlotX(rate(n)), Xk(n)) << n;
    for (int i = -10; i <= 110; i++) {
        float p = i / 100.0f;
        ASSERT_EQ(vortamel::PlotY(p, 10), Y(p, 10)) << p;
        ASSERT_EQ(vortamel::PlotY(p / 50, 500), Y(p / 50, 500)) << p / 50;
    }
}

TEST_F(Curves, CheckMarksOfStepsOneAndTwoEachFollowedByThePlotArea)
{
    ExpectCheckMark(calls, 0, 1);
    ExpectCheckMark(calls, 5, 2);
    // Nothing else is drawn before the curves: the analysis itself draws nothing.
    EXPECT_EQ(calls[CIRCLES].op, GraphCall::SETCOLOR);
}

TEST_F(Curves, PhaseFunctionAs414YellowCircles)
{
    // Each phase value at the abscissa of the grid index below its own.
    for (int n = 2; n <= 415; n++) {
        const GraphCall &colour = calls[CIRCLES + 2 * (n - 2)], &c = calls[CIRCLES + 2 * (n - 2) + 1];
        ExpectCall(colour, GraphCall::SETCOLOR, {14}, "circle colour");
        ExpectCall(c, GraphCall::CIRCLE, {Xk(n - 1), Y(a.phase[n], 10), 1}, "circle");
        EXPECT_EQ(c.colour, 14);
        EXPECT_EQ(Viewport(c), PLOT_AREA);
        ASSERT_FALSE(HasFailure()) << "n = " << n;
    }
    // The decay at 0.01 has no phase at the lowest rates and very nearly all
    // of it at the highest: Y(p) = 20 for p above 0.988.
    ASSERT_EQ(a.phase[2], 0.0f);
    ASSERT_GT(a.phase[415], 0.99f);
    EXPECT_EQ(Args(calls[CIRCLES + 1], 3), (std::vector<int>{-18, 430, 1}));
    EXPECT_EQ(Args(calls[CYAN - 1], 3), (std::vector<int>{407, 20, 1}));
}

TEST_F(Curves, CumulativeProbabilityAs416CyanSegments)
{
    ExpectCall(calls[CYAN], GraphCall::SETCOLOR, {3}, "curve colour");
    for (int i = 0; i <= 415; i++) {
        const GraphCall &c = calls[CYAN + 1 + i];
        ExpectCall(c, GraphCall::LINE, {Xk(i), Y(a.cumulative[i], 10), Xk(i + 1), Y(a.cumulative[i + 1], 10)},
                   "segment");
        EXPECT_EQ(c.colour, 3);
        EXPECT_EQ(Viewport(c), PLOT_AREA);
        if (i > 0) {
            // One unbroken curve.
            EXPECT_EQ(c.arg[0], calls[CYAN + i].arg[2]);
            EXPECT_EQ(c.arg[1], calls[CYAN + i].arg[3]);
        }
        ASSERT_FALSE(HasFailure()) << "i = " << i;
    }
    // From F_0 = F_1 = 0 at (-19, 430) to F_416, above 0.99, at 409.
    ASSERT_EQ(a.cumulative[1], 0.0f);
    EXPECT_EQ(Args(calls[CYAN + 1], 4), (std::vector<int>{-19, 430, -18, 430}));
    const GraphCall &last = calls[MAGENTA - 1];
    EXPECT_EQ(last.arg[2], 409);
    ASSERT_GT(a.cumulative[416], 0.99f);
    EXPECT_GE(last.arg[3], 20);
    EXPECT_LE(last.arg[3], 24);   // Y(0.99) = 24.6
}

TEST_F(Curves, DensityAs415MagentaDotsWithWindowBars)
{
    ExpectCall(calls[MAGENTA], GraphCall::SETCOLOR, {5}, "density colour");
    int zeros = 0;
    for (int k = 1; k <= 415; k++) {
        const vortamel::DistributionRow &r = a.rows[k - 1];
        const GraphCall &dot = calls[MAGENTA + 1 + 2 * (k - 1)], &bar = calls[MAGENTA + 2 + 2 * (k - 1)];
        const int y = Y(r.density, 500);
        ExpectCall(dot, GraphCall::CIRCLE, {Xk(k), y, 0}, "dot");
        ExpectCall(bar, GraphCall::LINE, {Xk(k - r.window), y, Xk(k + r.window), y}, "bar");
        for (const GraphCall *c : {&dot, &bar}) {
            EXPECT_EQ(c->colour, 5);
            EXPECT_EQ(Viewport(*c), PLOT_AREA);
        }
        if (r.density == 0) {
            zeros++;
            EXPECT_EQ(y, 430);
        }
        ASSERT_FALSE(HasFailure()) << "k = " << k;
    }
    // Far from the rate there is no density: on the zero line at 430.
    EXPECT_GT(zeros, 200);
    // Row 1 has the widest window, 36 grid steps either side.
    ASSERT_EQ(a.rows[0].window, 36);
    EXPECT_EQ(Args(calls[MAGENTA + 1], 3), (std::vector<int>{-18, 430, 0}));
    EXPECT_EQ(Args(calls[MAGENTA + 2], 4), (std::vector<int>{-55, 430, 18, 430}));
}

TEST_F(Curves, LeavesThePlotAreaCurrentInMagenta)
{
    const GraphCall &last = calls.back();
    EXPECT_EQ(last.op, GraphCall::LINE);
    EXPECT_EQ(last.colour, 5);
    EXPECT_EQ(Viewport(last), PLOT_AREA);
    // The curves set no viewport of their own.
    for (size_t p = MARKS; p < calls.size(); p++)
        ASSERT_NE(calls[p].op, GraphCall::SETVIEWPORT) << p;
}

// Formerly in the analysis tests: the curves found by their colour alone.
TEST_F(Curves, CurvesLieWhereThePlotMappingPutsThem)
{
    // The cumulative curve: 416 cyan segments through (X(k_i), Y(F_i)).
    std::vector<const GraphCall *> cyan, dots;
    int colour = -1;
    for (const GraphCall &c : calls) {
        if (c.op == GraphCall::SETCOLOR)
            colour = c.arg[0];
        if (c.op == GraphCall::LINE && colour == 3)
            cyan.push_back(&c);
        if (c.op == GraphCall::CIRCLE && c.arg[2] == 0)
            dots.push_back(&c);
    }
    ASSERT_EQ(cyan.size(), 416u);
    for (int i = 0; i < 416; i++) {
        EXPECT_EQ(cyan[i]->arg[0], Xk(i));
        EXPECT_EQ(cyan[i]->arg[1], Y(a.cumulative[i], 10));
        EXPECT_EQ(cyan[i]->arg[2], Xk(i + 1));
        EXPECT_EQ(cyan[i]->arg[3], Y(a.cumulative[i + 1], 10));
        EXPECT_EQ(cyan[i]->vp[0], 10);
    }
    EXPECT_EQ(cyan[0]->arg[0], -19);
    EXPECT_EQ(cyan[0]->arg[1], 430);
    // The density: one magenta dot per row, at the row's rate.
    ASSERT_EQ(dots.size(), 415u);
    for (int k = 1; k <= 415; k++) {
        EXPECT_EQ(dots[k - 1]->arg[0], Xk(k));
        EXPECT_EQ(dots[k - 1]->colour, 5);
    }
}

// An analysis made by hand, so that every coordinate is a literal.
TEST(DrawCurves, MadeAnalysisAtLiteralCoordinates)
{
    vortamel::Analysis made;
    for (int n = 0; n < 416; n++)
        made.phase[n] = 0.5f;
    for (int n = 0; n < 417; n++)
        made.cumulative[n] = n < 200 ? 0.0f : n < 300 ? 0.25f : 1.0f;
    for (int k = 1; k <= 415; k++)
        made.rows[k - 1] = {0, 0, 0, 0, k < 18 ? 0.002f : k == 18 ? 0.004f : 0.0f, k == 18 ? 18 : 1};

    graph_allow_window(false);
    vortamel::OpenScreen();
    std::vector<GraphCall> calls;
    graph_record(&calls);
    vortamel::DrawCurves(made);
    graph_record(nullptr);
    ASSERT_EQ(calls.size(), ALL - MARKS);

    // Phase 1/2 on its line at 225, the first circle at X(k_1), the last at X(k_414).
    EXPECT_EQ(Args(calls[1], 3), (std::vector<int>{-18, 225, 1}));
    EXPECT_EQ(Args(calls[3], 3), (std::vector<int>{-17, 225, 1}));
    EXPECT_EQ(Args(calls[2 * 414 - 1], 3), (std::vector<int>{407, 225, 1}));
    for (int n = 0; n < 414; n++)
        ASSERT_EQ(calls[2 * n + 1].arg[1], 225) << n;

    // F: 0 at 430 up to k_200, 1/4 at 328 up to k_300, then 1 at 20.
    const size_t cyan = 2 * 414 + 1;
    EXPECT_EQ(Args(calls[cyan], 4), (std::vector<int>{-19, 430, -18, 430}));
    EXPECT_EQ(Args(calls[cyan + 199], 4), (std::vector<int>{Xk(199), 430, Xk(200), 328}));
    EXPECT_EQ(Args(calls[cyan + 299], 4), (std::vector<int>{Xk(299), 328, Xk(300), 20}));
    EXPECT_EQ(Args(calls[cyan + 415], 4), (std::vector<int>{408, 20, 409, 20}));

    // Density 0.002, one grid line up at 389, with bars one grid step either
    // side; 0.004 at 348 with a bar from k_0 to k_36; none at 430.
    const size_t magenta = cyan + 416 + 1;
    EXPECT_EQ(Args(calls[magenta], 3), (std::vector<int>{-18, 389, 0}));
    EXPECT_EQ(Args(calls[magenta + 1], 4), (std::vector<int>{-19, 389, -17, 389}));
    EXPECT_EQ(Args(calls[magenta + 2 * 17], 3), (std::vector<int>{0, 348, 0}));
    EXPECT_EQ(Args(calls[magenta + 2 * 17 + 1], 4), (std::vector<int>{-19, 348, 17, 348}));
    EXPECT_EQ(Args(calls[magenta + 2 * 18], 3), (std::vector<int>{0, 430, 0}));
    EXPECT_EQ(Args(calls[magenta + 2 * 414 + 1], 4), (std::vector<int>{407, 430, 409, 430}));

    // Magenta is drawn last: the bar of row 100 on the screen, in the plot
    // area from (10, 10), at 10 + 430.
    EXPECT_EQ(graph_pixel(10 + Xk(100), 10 + 430), 5);
    EXPECT_EQ(graph_pixel(10 + Xk(100), 10 + 225 - 1), 14);   // the top of a circle of radius 1
}
