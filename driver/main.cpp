// Vortamel: the distribution of rate constants behind a complex decay, by the
// phase function method. One run: dialog, record, phase extraction,
// extrapolation, results file and screen, key wait.
#include <cstdio>
#include <string>

#include "display/console.h"
#include "display/graphics.h"
#include "display/panel.h"
#include "driver/analysis.h"
#include "driver/record.h"
#include "driver/results.h"

// One word of the dialog's answer, any length.
static bool read_word(std::string *word)
{
    int ch;
    word->clear();
    while ((ch = std::getchar()) != EOF && (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'))
        ;
    while (ch != EOF && ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') {
        word->push_back((char)ch);
        ch = std::getchar();
    }
    if (ch != EOF)
        std::ungetc(ch, stdin);
    return !word->empty();
}

static int fail(const std::string &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "\nvortamel: %s\n", message.c_str());
    return 2;
}

int main()
{
    int GraphDriver = 9, GraphMode = 2;
    static float d[DATAMAX], cphase[416], Cumul[417];
    int datasize = 0;
    float meanlife = 0;
    std::string file1, file2, err;

    std::printf("\n\n\n\n");
    for (int i = 0; i < 80; i++)
        std::putchar('_');
    std::printf("\n\n\t\t  (Please enter in `FILENAME.EXT' format) \n\t\t  Input data file name:  ");
    std::fflush(stdout);
    if (!read_word(&file1))
        return fail("no input data file name given");
    std::printf("\t\t  Output data file name: ");
    std::fflush(stdout);
    if (!read_word(&file2))
        return fail("no output data file name given");
    // The rest of the answer's line is not a key press for the wait at the end.
    for (int ch = std::getchar(); ch != EOF && ch != '\n'; ch = std::getchar())
        ;

    if (!ReadRecord(file1.c_str(), d, &datasize, &meanlife, &err))
        return fail(err);

    Results res;
    if (!OpenResults(file2.c_str(), &res, &err))
        return fail(err);
    FILE *Anal = res.Anal;
    WriteHeader(Anal);

    initgraph(&GraphDriver, &GraphMode, "");
    Analyse(d, meanlife, Anal, cphase, Cumul);
    if (!CloseResults(&res, &err))
        return fail(err);
    CheckMark(3);

    gotoxy(54, 24);
    cprintf("Results written to output");
    gotoxy(54, 25);
    cprintf("Press a key to quit...");
    std::string png = ImagePath(file1.c_str(), file2.c_str());
    if (!png.empty() && !graph_savepng(png.c_str(), &err))
        std::fprintf(stderr, "\nvortamel: screen image '%s' not written: %s\n", png.c_str(), err.c_str());
    getch();
    return 1;
}
