// The window that shows the screen when a display is at hand: the 640 x 480
// picture magnified by the largest whole factor that fits the desktop, each
// pixel a sharp square. Without a display the program runs headless and says
// nothing about it.
//
// SDL2 and the display, sound and input libraries below it are opened only
// when a window is about to be made: a headless run does not pay for loading
// them, and a machine without SDL2 runs headless.
#include "display/window.h"

#ifdef VORTAMEL_SDL2

#include <SDL.h>   // types and constants; the functions come from dlsym

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The SDL functions this file calls, each through sdl.Name for SDL_Name.
#define SDL_FUNCTIONS(F) \
    F(Init) F(Quit) F(SetHint) F(LogSetOutputFunction) F(GetTicks) F(PollEvent) F(GetDisplayUsableBounds) \
        F(GetDesktopDisplayMode) F(CreateWindow) F(DestroyWindow) F(CreateRenderer) F(DestroyRenderer) \
            F(CreateTexture) F(DestroyTexture) F(UpdateTexture) F(RenderClear) F(RenderCopy) F(RenderPresent)

struct Sdl {
// A declaration: the name cannot stand in parentheses.
#define SDL_POINTER(name) decltype(&SDL_##name) name;   // NOLINT(bugprone-macro-parentheses)
    SDL_FUNCTIONS(SDL_POINTER)
#undef SDL_POINTER
} sdl;

// Opens libSDL2 and fills the table; false, with nothing kept open, when the
// library or any of its functions is missing. The library stays loaded for
// the rest of the run: the exit handler still calls into it.
bool load_sdl()
{
    void *lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    bool ok = true;
#define SDL_RESOLVE(name) ok = ok && (sdl.name = reinterpret_cast<decltype(sdl.name)>(dlsym(lib, "SDL_" #name)));
    SDL_FUNCTIONS(SDL_RESOLVE)
#undef SDL_RESOLVE
    if (!ok) {
        sdl = Sdl{};
        dlclose(lib);
    }
    return ok;
}

struct Window {
    bool allowed = true;
    bool tried;
    bool closed;
    SDL_Window *win;
    SDL_Renderer *ren;
    SDL_Texture *tex;
    Uint32 last;   // SDL_GetTicks of the last showing
} w;

bool has_display()
{
    const char *x = std::getenv("DISPLAY"), *wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

void quiet_log(void *, int, SDL_LogPriority, const char *) {}

// The display libraries below SDL write their complaints (no X authority, no
// Wayland runtime directory) straight to stderr: standard error is muted
// while the window is being made.
int mute_stderr()
{
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDERR_FILENO);
        close(null);
    }
    return saved;
}

void unmute_stderr(int saved)
{
    if (saved < 0)
        return;
    dup2(saved, STDERR_FILENO);
    close(saved);
}

void shut()
{
    if (w.tex)
        sdl.DestroyTexture(w.tex);
    if (w.ren)
        sdl.DestroyRenderer(w.ren);
    if (w.win)
        sdl.DestroyWindow(w.win);
    w.tex = nullptr, w.ren = nullptr, w.win = nullptr;
}

void quit_sdl()
{
    shut();
    sdl.Quit();
}

void draw()
{
    static Uint32 pixels[SCREEN_H][SCREEN_W];
    Uint32 argb[16];
    for (int i = 0; i < 16; i++)
        argb[i] =
            0xFF000000u | (Uint32)graph_palette[i][0] << 16 | (Uint32)graph_palette[i][1] << 8 | graph_palette[i][2];
    ScreenRows screen = graph_screen();
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++)
            pixels[y][x] = argb[screen[y][x] & 15];
    sdl.UpdateTexture(w.tex, nullptr, pixels, SCREEN_W * sizeof(Uint32));
    sdl.RenderClear(w.ren);
    sdl.RenderCopy(w.ren, w.tex, nullptr, nullptr);
    sdl.RenderPresent(w.ren);
    w.last = sdl.GetTicks();
}

void make_window()
{
    if (sdl.Init(SDL_INIT_VIDEO) != 0)
        return;
    std::atexit(quit_sdl);
    // The desktop less its panels, else the whole desktop.
    SDL_Rect desk = {0, 0, 0, 0};
    SDL_DisplayMode mode;
    if ((sdl.GetDisplayUsableBounds(0, &desk) != 0 || desk.w <= 0 || desk.h <= 0)
        && sdl.GetDesktopDisplayMode(0, &mode) == 0)
        desk.w = mode.w, desk.h = mode.h;
    int scale = std::max(1, std::min(desk.w / SCREEN_W, desk.h / SCREEN_H));
    w.win = sdl.CreateWindow("Vortamel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_W * scale,
                             SCREEN_H * scale, 0);
    w.ren = w.win ? sdl.CreateRenderer(w.win, -1, 0) : nullptr;
    w.tex = w.ren ? sdl.CreateTexture(w.ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, SCREEN_W, SCREEN_H)
                  : nullptr;
    if (!w.tex)
        shut();
}

}   // namespace

void graph_allow_window(bool allow) { w.allowed = allow; }

bool window_isopen() { return w.win != nullptr; }

void window_open()
{
    if (w.tried || !w.allowed || !has_display())
        return;
    w.tried = true;
    // Muted from the loading on: the libraries' constructors may complain too.
    int saved = mute_stderr();
    if (load_sdl()) {
        sdl.LogSetOutputFunction(quiet_log, nullptr);
        // Ctrl-C in the terminal should stop the program, not become a window event.
        sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        make_window();
    }
    unmute_stderr(saved);
}

int window_key()
{
    if (w.closed)
        return -1;
    if (!w.win)
        return WINDOW_NOKEY;
    SDL_Event e;
    while (sdl.PollEvent(&e)) {
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            w.closed = true;
            shut();
            return -1;
        }
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)
            draw();
        if (e.type == SDL_KEYDOWN) {
            SDL_Keycode k = e.key.keysym.sym;
            switch (k) {
            case SDLK_LSHIFT:
            case SDLK_RSHIFT:
            case SDLK_LCTRL:
            case SDLK_RCTRL:
            case SDLK_LALT:
            case SDLK_RALT:
            case SDLK_LGUI:
            case SDLK_RGUI:
            case SDLK_CAPSLOCK:
            case SDLK_NUMLOCKCLEAR:
            case SDLK_MODE: continue;   // a modifier alone is not a key press
            default: return k < 256 ? (int)k : 0;
            }
        }
    }
    return WINDOW_NOKEY;
}

void window_show(bool force)
{
    if (!w.win)
        return;
    if (!force && sdl.GetTicks() - w.last < 30)
        return;
    draw();
    // Keep the window responsive; keys pressed while the program computes
    // are not kept for a later key wait.
    window_key();
}

#else   // built without SDL2's headers: always headless

void graph_allow_window(bool) {}
bool window_isopen() { return false; }
void window_open() {}
int window_key() { return WINDOW_NOKEY; }
void window_show(bool) {}

#endif

void graph_present() { window_show(true); }
