/*
 * Turns labels and outside bytes into runs of text, then measures and draws them with cairo.
 * Markup() and Literal() build the runs; TextWidth() and DrawText() size them by the same rule, so
 * alignment agrees with what is drawn. FittedLiteral() measures ever shorter candidates until one
 * fits. SetFont() has to come before measuring or drawing, since the other functions set only the
 * font's size.
 */
#include "figure/text.h"

#include <numbers>

#include "figure/layout.h"

namespace vortamel {

namespace {

constexpr char REPLACEMENT[] = "\uFFFD";
constexpr char ELLIPSIS[] = "\u2026";

// The length of the valid UTF-8 sequence at s[i] of a character that is
// not a control character (C0, DEL, C1); 0 when there is none.
size_t printable_at(std::string_view s, size_t i)
{
    const unsigned char c = s[i];
    if (c < 0x80)
        return c >= 0x20 && c != 0x7f ? 1 : 0;
    // Bytes 0x80 to 0xc1 give 0: they are continuation bytes, or leads that could only begin
    // overlong forms.
    const size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    if (n == 0 || c > 0xf4 || i + n > s.size())
        return 0;
    // The mask keeps the lead byte's own bits of the code: 5, 4 or 3 of them for 2, 3 or 4 bytes.
    unsigned code = c & (0x7f >> n);
    for (size_t k = 1; k < n; k++) {
        const unsigned char d = s[i + k];
        if ((d & 0xc0) != 0x80)
            return 0;
        code = code << 6 | (d & 0x3f);
    }
    // The smallest code that needs n bytes: 0xe0 0x80 0x80 decodes to 0, below 0x800, and is
    // refused as overlong.
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || (code >= 0x80 && code < 0xa0))
        return 0;
    return n;
}

// The characters of valid UTF-8, one string each.
std::vector<std::string> characters(std::string_view utf8)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = 1;
        while (i + n < utf8.size() && ((unsigned char)utf8[i + n] & 0xc0) == 0x80)
            n++;
        out.emplace_back(utf8.substr(i, n));
        i += n;
    }
    return out;
}

double run_size(const TextRun &run, double size) { return run.raised ? SUPERSCRIPT_SIZE * size / TEXT_SIZE : size; }

}   // namespace

Text Markup(std::string_view markup)
{
    Text text;
    TextRun run;
    for (size_t i = 0; i < markup.size(); i++) {
        // Raised runs don't nest, and a '}' outside one is ordinary text. "10^{-3} s" becomes
        // "10", a raised "-3" and " s".
        const bool opens = markup[i] == '^' && i + 1 < markup.size() && markup[i + 1] == '{' && !run.raised;
        if (opens || (run.raised && markup[i] == '}')) {
            if (!run.text.empty())
                text.push_back(run);
            run = {"", opens};
            if (opens)
                i++;   // past the brace
        } else {
            run.text += markup[i];
        }
    }
    if (!run.text.empty())
        text.push_back(run);
    return text;
}

Text Literal(std::string_view bytes)
{
    std::string s;
    for (size_t i = 0; i < bytes.size();) {
        if (size_t n = printable_at(bytes, i)) {
            s.append(bytes.substr(i, n));
            i += n;
        } else {
            // Skips a single byte, so a three-byte sequence cut after its second byte gives two
            // replacements.
            s += REPLACEMENT;
            i++;
        }
    }
    // One run even for empty input; FittedLiteral() relies on that when it reads whole[0].
    return {{s, false}};
}

void SetFont(cairo_t *cr, bool bold)
{
    cairo_select_font_face(cr, FONT_FAMILY, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

double TextWidth(cairo_t *cr, const Text &text, double size)
{
    double width = 0;
    for (const TextRun &run : text) {
        cairo_set_font_size(cr, run_size(run, size));
        cairo_text_extents_t e;
        cairo_text_extents(cr, run.text.c_str(), &e);
        width += e.x_advance;
    }
    return width;
}

void DrawText(cairo_t *cr, double x, double y, const Text &text, double size, Align align)
{
    if (align != Align::LEFT)
        x -= TextWidth(cr, text, size) * (align == Align::CENTRE ? 0.5 : 1);
    for (const TextRun &run : text) {
        // Exponents rise in proportion to the type they go with.
        cairo_move_to(cr, x, run.raised ? y - SUPERSCRIPT_RISE * size / TEXT_SIZE : y);
        cairo_set_font_size(cr, run_size(run, size));
        cairo_show_text(cr, run.text.c_str());
        double dx, dy;
        // cairo leaves the current point at the end of the advance, which is where the next run
        // starts.
        cairo_get_current_point(cr, &dx, &dy);
        x = dx;
    }
    // Drops the current point left behind the text; DrawLine() begins with cairo_line_to and would
    // otherwise draw a line from it.
    cairo_new_path(cr);
}

void DrawTextUpward(cairo_t *cr, double x, double y, const Text &text, double size)
{
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // The page's y runs downward, so a negative angle turns the text to the left.
    cairo_rotate(cr, -std::numbers::pi / 2);
    DrawText(cr, 0, 0, text, size, Align::CENTRE);
    cairo_restore(cr);
}

Text FittedLiteral(cairo_t *cr, std::string_view bytes, double size, double width)
{
    Text whole = Literal(bytes);
    // An empty string measures 0 and returns here for any width from 0 up, so the count below
    // starts from at least one character.
    if (TextWidth(cr, whole, size) <= width)
        return whole;
    const std::vector<std::string> chars = characters(whole[0].text);
    // Drops one more character each round, the front keeping the odd one: of 10 characters, keep =
    // 9 leaves the first 5 and the last 4.
    for (size_t keep = chars.size() - 1; keep > 0; keep--) {
        std::string s;
        for (size_t i = 0; i < keep - keep / 2; i++)
            s += chars[i];
        s += ELLIPSIS;
        for (size_t i = chars.size() - keep / 2; i < chars.size(); i++)
            s += chars[i];
        Text cut{{s, false}};
        if (TextWidth(cr, cut, size) <= width)
            return cut;
    }
    // The last resort, returned even where the ellipsis alone is wider than `width`.
    return {{ELLIPSIS, false}};
}

}   // namespace vortamel
