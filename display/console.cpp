// The text console beside the graphics: text goes to standard output and,
// once the screen is open, into the 8 x 16 character cells of the screen at
// the cursor. The key wait reads the terminal unbuffered and without echo, or
// takes the next character of piped input, or a key in the window.
#include "display/console.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "display/confont.h"
#include "display/window.h"

namespace {

enum { CELL_W = 8, CELL_H = 16, COLS = SCREEN_W / CELL_W, ROWS = SCREEN_H / CELL_H };

const int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct Console {
    int col = 1, row = 1;   // cursor cell, 1-based
    bool newrow = false;    // the cursor went to another row since the last text
    bool midline = true;    // standard output may stand in the middle of a line
    struct termios saved;   // terminal mode outside the key wait
    volatile sig_atomic_t raw = 0;
    bool atexit_set = false;
    struct sigaction old[sizeof caught / sizeof caught[0]];
} con;

// One character into its cell: the glyph in white on black.
void draw_char(unsigned char ch, int col, int row)
{
    if (col < 1 || col > COLS || row < 1 || row > ROWS)
        return;
    int x0 = (col - 1) * CELL_W, y0 = (row - 1) * CELL_H;
    ScreenRows screen = graph_screen();
    for (int y = 0; y < CELL_H; y++)
        for (int x = 0; x < CELL_W; x++)
            screen[y0 + y][x0 + x] = console_font[ch][y] & (0x80 >> x) ? 15 : 0;
}

void draw_text(const char *s, int n)
{
    for (int i = 0; i < n; i++) {
        unsigned char ch = (unsigned char)s[i];
        if (ch == '\n') {
            con.col = 1, con.row++;
        } else if (ch == '\r') {
            con.col = 1;
        } else {
            draw_char(ch, con.col, con.row);
            con.col++;
        }
    }
}

void restore_terminal()
{
    if (con.raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &con.saved);
        con.raw = 0;
    }
}

// A signal during the key wait: give the terminal back, then let the signal
// do what it would have done.
void on_signal(int sig)
{
    restore_terminal();
    for (size_t i = 0; i < sizeof caught / sizeof caught[0]; i++)
        if (caught[i] == sig)
            sigaction(sig, &con.old[i], nullptr);
    raise(sig);
}

// Terminal without echo and line editing; signals keys still work.
bool raw_terminal()
{
    if (tcgetattr(STDIN_FILENO, &con.saved) != 0)
        return false;
    if (!con.atexit_set) {
        std::atexit(restore_terminal);
        con.atexit_set = true;
    }
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < sizeof caught / sizeof caught[0]; i++)
        sigaction(caught[i], &sa, &con.old[i]);
    struct termios t = con.saved;
    t.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    con.raw = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) {
        con.raw = 0;
        return false;
    }
    return true;
}

void cooked_terminal()
{
    restore_terminal();
    for (size_t i = 0; i < sizeof caught / sizeof caught[0]; i++)
        sigaction(caught[i], &con.old[i], nullptr);
}

// The next character of piped input if one is at hand: buffered input first,
// then whatever the pipe holds, without blocking. -1 at end of input,
// WINDOW_NOKEY when nothing has come yet.
int piped_char()
{
    int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags != -1)
        fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
    errno = 0;
    int c = std::getc(stdin);
    int err = errno;
    if (flags != -1)
        fcntl(STDIN_FILENO, F_SETFL, flags);
    if (c != EOF)
        return c;
    if (std::ferror(stdin) && (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)) {
        std::clearerr(stdin);
        return WINDOW_NOKEY;
    }
    return -1;
}

}   // namespace

void gotoxy(int col, int row)
{
    if (row != con.row)
        con.newrow = true;
    con.col = col, con.row = row;
}

int cprintf(const char *fmt, ...)
{
    char small[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0)
        return n;
    std::vector<char> big;
    char *text = small;
    if (n >= (int)sizeof small) {
        big.resize((size_t)n + 1);
        va_start(ap, fmt);
        std::vsnprintf(big.data(), big.size(), fmt, ap);
        va_end(ap);
        text = big.data();
    }
    // On the terminal a text on a new row starts a new line.
    if (con.newrow && con.midline && n > 0)
        std::putchar('\n');
    if (n > 0) {
        con.newrow = false;
        con.midline = text[n - 1] != '\n';
    }
    std::fwrite(text, 1, (size_t)n, stdout);
    std::fflush(stdout);
    if (graph_isopen()) {
        draw_text(text, n);
        window_show(false);
    }
    return n;
}

void screen_text(int col, int row, const char *text)
{
    for (int i = 0; text[i]; i++)
        draw_char((unsigned char)text[i], col + i, row);
}

int getch()
{
    graph_present();
    std::fflush(stdout);
    bool tty = isatty(STDIN_FILENO) && raw_terminal();
    int key = WINDOW_NOKEY;
    while (key == WINDOW_NOKEY) {
        key = window_key();
        if (key != WINDOW_NOKEY)
            break;
        if (!tty) {
            key = piped_char();
            if (key != WINDOW_NOKEY)
                break;
        }
        // Wait for input, looking at the window every 20 ms while it is open.
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        int r = poll(&p, 1, window_isopen() ? 20 : -1);
        if (r < 0 && errno != EINTR)
            key = -1;
        else if (r > 0 && tty) {
            unsigned char b;
            ssize_t n = read(STDIN_FILENO, &b, 1);
            if (n == 1)
                key = b;
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                key = -1;
        }
    }
    if (tty)
        cooked_terminal();
    return key;
}
