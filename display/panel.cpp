// The title panel on the right of the screen: title block, the boxed step
// list with the legend of the three curves, and the check marks of the steps.
#include "display/panel.h"

#include "display/graphics.h"

void TitlePanel()
{
    setviewport(400, 10, 630, 470, 1);
    setfillstyle(1, 2);
    bar3d(10, 10, 220, 180, 10, 1);

    setcolor(4);
    settextstyle(4, 0, 3);
    outtextxy(25, 30, "Vortamel");
    setcolor(1);
    settextstyle(1, 0, 3);
    // The title block's fixed text, pixel for pixel: not the program's
    // version (vortamel/version.h), which may differ.
    outtextxy(140, 55, "V0.8");
    setcolor(3);
    outtextxy(40, 225, "VED ARIVORA");

    // The journal publication of the method.
    setcolor(5);
    setusercharsize(1, 1, 1, 1);
    settextstyle(2, 0, 0);
    outtextxy(25, 140, "Rate constant distributions by the");
    outtextxy(25, 150, "phase function method");

    setusercharsize(2, 5, 2, 5);
    settextstyle(1, 0, 0);
    setcolor(23);
    outtextxy(25, 95, "Ulvasek Lab, Kestravia University");
    outtextxy(25, 110, "Released 2006");

    setcolor(14);
    rectangle(10, 210, 230, 410);
    setcolor(15);
    outtextxy(25, 255, "1.  Computing Fourier transform");
    outtextxy(25, 275, "2.  Extrapolating phase function");
    outtextxy(25, 295, "3.  Plotting results");

    // Legend, each entry in the colour of its curve.
    setcolor(14);
    outtextxy(25, 320, "    Phase function");
    setcolor(3);
    outtextxy(25, 340, "    Cumulative probability");
    setcolor(5);
    outtextxy(25, 360, "    Probability density");
}

// A tick over the number of step 1, 2 or 3 of the list: a short stroke down
// to the right, then a longer one up to the top of the step's text line.
void CheckMark(int step)
{
    int y = 255 + 20 * (step - 1);
    setviewport(400, 10, 630, 470, 1);
    setcolor(14);
    line(25, y + 10, 30, y + 15);
    line(30, y + 15, 40, y);
    graph_present();   // a finished step is shown at once
}
