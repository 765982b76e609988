// Every number the analysis is built from, with where it comes from. The
// values are part of the results: the results file is compared digit by digit
// between runs, so each literal keeps its exact value here.
#pragma once

namespace vortamel {

// --- Sizes ---------------------------------------------------------------

inline constexpr int RECORD_SIZE = 8000;   // values a record holds
inline constexpr int WINDOW = 2048;        // samples of one resampled survival curve
inline constexpr int POSITIONS = 512;      // positions of the phase extraction, grid index n at n + 48
inline constexpr int POSITION_OF_0 = 48;
inline constexpr int COLUMNS = 512;   // columns of the extrapolation rows, grid index n at n + 24
inline constexpr int COLUMN_OF_0 = 24;
inline constexpr int GRID = 416;         // grid indices 0..415 of the phase function
inline constexpr int CUMUL = 417;        // F_0..F_416
inline constexpr int TABLE_ROWS = 415;   // distribution table, grid index 1..415
inline constexpr int PHASE_ROWS = 414;   // phase-function table, grid index 2..415

// --- Rate grid -----------------------------------------------------------

inline constexpr double PI = 3.141592653589793;
inline constexpr double TWO_PI = 6.283185307179586;

// k_n = RATE_0 exp(n H / 36): 36 steps per factor 1 + sqrt(2), since
// H = ln(1 + sqrt(2)) = asinh(1) to fifteen digits.
inline constexpr double RATE_0 = 5e-05;
inline constexpr double H = 0.881373587019543;
inline constexpr int STEPS_PER_H = 36;

// --- Phase extraction ------------------------------------------------------

// Rays at the angle y pi/2. Neighbouring rays lie YSTEP apart, so that the
// angular step YSTEP pi/2 = H/3 is the distance in ln k of 12 grid steps
// (YSTEP = 2H / (3 pi), rounded to a float).
inline constexpr float YSTEP = (float)0.1870332807302475;
inline constexpr int RAY_SPACING = 12;   // grid steps between lattice points along a ray
// Y5 = 1 - 2H/pi: the ray H above the real axis, the last of the march.
inline constexpr double Y5 = 0.43890014766081986;

// --- Extrapolation -------------------------------------------------------

// Coarse rays 2H and H above the real axis: y = 1 - 4H/pi + 2k H/pi.
inline constexpr double COARSE_Y0 = -0.12219970467836025;
// Fine rays 2H/36 and H/36 above it: y = 1 - 4H/(36 pi) + 2k H/(36 pi), and
// one more step of 2H/(36 pi) reaches the real axis, y = 1.
inline constexpr double FINE_Y0 = 0.9688277859811567;
inline constexpr double FINE_YSTEP = 0.01558610700942167;

// The coarse correction adds the stencil's residual times 2 pi / sqrt(27)
// (about 1.2092), sqrt(27.0) taken at run time as the method has it.
inline constexpr double SQRT_ARG = 27.0;

// The phase of a transform along its real axis counts as vertical (0.5) when
// the real part is below this size.
inline constexpr double VERTICAL = 1e-20;

// --- Smoothing -------------------------------------------------------------

// Option 1 and 3 taper divisors c: a moving average of 512 / c samples, about
// 36 (one factor 1 + sqrt(2) in k) and 24.
inline constexpr int SMOOTH_CUMULATIVE = 1;
inline constexpr double SMOOTH_CUMULATIVE_C = 14.22;
inline constexpr int SMOOTH_PHASE = 3;
inline constexpr double SMOOTH_PHASE_C = 21.33;

// --- Distribution ------------------------------------------------------------

// The printed rates are twice the grid rates: the phase is 0 below KMIN and
// 1 above KMAX of those.
inline constexpr float KMIN = 2e-5f;
inline constexpr float KMAX = 1.0f;
inline constexpr double F_ERROR = 0.037;         // +/-F(k) = F_ERROR sqrt(F)
inline constexpr double LNK_ERROR = 0.025;       // +/-lnk per grid step of the window half-width
inline constexpr int WINDOW_MAX = 36;            // widest half-width searched
inline constexpr double WINDOW_MASS = 0.01;      // a window must hold more than this of the smoothed F
inline constexpr double DENSITY_FLOOR = 0.005;   // below this mass in F the density comes from F itself

// --- Screen ------------------------------------------------------------------

// The plot frame has 97 pixels a decade of grid rate, starting a tenth of a
// decade left of 1e-4, and 41 pixels a line for eleven lines from 0 at line
// 10 upward: Y(p) = (10 - s p + 0.5) 41, s = 10 for the phase and F (line 0
// is 1), 500 for the density (line 0 is 0.02).
inline constexpr double PLOT_DECADE = 97;
inline constexpr double PLOT_DECADES_BELOW_1 = 4.1;
inline constexpr double PLOT_LINE = 41;
inline constexpr double PLOT_LINES = 10;
inline constexpr int PLOT_SCALE_F = 10;
inline constexpr int PLOT_SCALE_DENSITY = 500;

}   // namespace vortamel
