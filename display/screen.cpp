#include "display/screen.h"

#include "core/scalars.h"
#include "display/console.h"
#include "display/graphics.h"
#include "display/mesh.h"
#include "display/panel.h"
#include "display/plotmap.h"

namespace vortamel {

namespace {

void plot_area() { setviewport(10, 10, 400, 470, 1); }

void mark_step(Step step, void *)
{
    CheckMark(step);
    plot_area();
}

}   // namespace

void OpenScreen()
{
    int GraphDriver = 9, GraphMode = 2;   // VGA, 640 x 480 in 16 colours
    initgraph(&GraphDriver, &GraphMode, "");
    TitlePanel();
    mesh(10, 10, 400, 470, 1);
}

Progress ScreenProgress()
{
    Progress p;
    p.step_done = mark_step;
    return p;
}

void DrawCurves(const Analysis &a)
{
    // Each phase value is drawn at the abscissa of the grid index below its own.
    for (int n = 2; n < GRID; n++) {
        setcolor(14);
        circle(PlotX(rate(n - 1)), PlotY(a.phase[n], PLOT_SCALE_F), 1);
    }

    setcolor(3);
    for (int i = 0; i < GRID; i++)
        line(PlotX(rate(i)), PlotY(a.cumulative[i], PLOT_SCALE_F), PlotX(rate(i + 1)),
             PlotY(a.cumulative[i + 1], PLOT_SCALE_F));

    // A dot at each row's density and a bar across its window.
    setcolor(5);
    for (int k = 1; k <= TABLE_ROWS; k++) {
        const DistributionRow &r = a.rows[k - 1];
        int y = PlotY(r.density, PLOT_SCALE_DENSITY);
        circle(PlotX(rate(k)), y, 0);
        line(PlotX(rate(k - r.window)), y, PlotX(rate(k + r.window)), y);
    }
}

void DrawFinishedScreen(const Analysis &analysis)
{
    OpenScreen();
    mark_step(PHASE_MEASURED, nullptr);
    mark_step(PHASE_EXTRAPOLATED, nullptr);
    DrawCurves(analysis);
    CheckMark(3);
    screen_text(54, 24, CLOSING_LINE_1);
    screen_text(54, 25, CLOSING_LINE_2);
}

}   // namespace vortamel
