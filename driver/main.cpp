// Vortamel: the distribution of rate constants behind a complex decay, by the
// phase function method. One run: dialog, record, phase extraction,
// extrapolation, results file and screen, key wait.
#include <cstdio>
#include <string>

#include "core/analysis.h"
#include "core/record.h"
#include "core/results.h"
#include "core/workers.h"
#include "display/console.h"
#include "display/graphics.h"
#include "display/panel.h"
#include "display/screen.h"
#include "driver/image_name.h"
#include "io/output_file.h"

using namespace vortamel;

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

    // The team gets ready while the record is read (which goes through no
    // stdio stream: with a second thread about, every stdio call locks). Its
    // threads end with the process: joining them costs a millisecond.
    static Workers &workers = *new Workers;
    RecordResult read = ReadRecordFile(file1);
    if (!read.ok())
        return fail(read.error);

    OutputFile results;
    if (!results.open(file2, &err))
        return fail("results file '" + file2 + "': cannot be created: " + err);

    OpenScreen();
    Progress progress = ScreenProgress();
    Analysis analysis = Analyse(read.record, &progress, &workers);
    DrawCurves(analysis);
    results.write(ResultsText(analysis));
    if (!results.commit(&err))
        return fail("results file '" + file2 + "': could not be written: " + err);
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
