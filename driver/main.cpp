// Vortamel: the distribution of rate constants behind a complex decay, by the
// phase function method. Without arguments one run of the dialog: two file
// names, record, phase extraction, extrapolation, results file and screen,
// key wait; with arguments the command line (driver/cli.cpp).
#include "driver/program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/analysis.h"
#include "core/record.h"
#include "core/results.h"
#include "core/workers.h"
#include "display/console.h"
#include "display/graphics.h"
#include "display/panel.h"
#include "display/screen.h"
#include "driver/cli.h"
#include "driver/image_name.h"
#include "io/messages.h"
#include "io/output_file.h"
#include "readers/record_file.h"
#include "readers/threads.h"

using namespace vortamel;

// One answer of the dialog: the next line that is not blank, without its
// leading and trailing blanks and its line end, so that names may hold
// blanks. False at the end of input before any.
static bool read_answer(std::string *answer)
{
    auto blank = [](int ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; };
    for (;;) {
        answer->clear();
        int ch;
        while ((ch = std::getchar()) != EOF && ch != '\n')
            answer->push_back((char)ch);
        size_t first = 0, last = answer->size();
        while (first < last && blank((unsigned char)(*answer)[first]))
            first++;
        while (last > first && blank((unsigned char)(*answer)[last - 1]))
            last--;
        *answer = answer->substr(first, last - first);
        if (!answer->empty())
            return true;
        if (ch == EOF)
            return false;
    }
}

static int fail(const std::string &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "\nvortamel: %s\n", message.c_str());
    return 2;
}

// The dialog or the command line.
static int run(int argc, char **argv)
{
    // A closed standard output (a pipe into head, say) is no reason to stop
    // before the results and the image are written; files being written are
    // removed when a signal ends the run.
    std::signal(SIGPIPE, SIG_IGN);
    RemoveUnfinishedFilesOnSignals();
    if (argc > 1)
        return RunCommandLine(argc, argv);

    int threads;
    if (std::string why = DefaultThreads(std::getenv(THREADS_VARIABLE), &threads); !why.empty()) {
        std::fprintf(stderr, "vortamel: %s\n", why.c_str());
        return 2;
    }

    std::string file1, file2, err;

    std::printf("\n\n\n\n");
    for (int i = 0; i < 80; i++)
        std::putchar('_');
    std::printf("\n\n\t\t  (Please enter in `FILENAME.EXT' format) \n\t\t  Input data file name:  ");
    std::fflush(stdout);
    if (!read_answer(&file1))
        return fail("no input data file name given");
    std::printf("\t\t  Output data file name: ");
    std::fflush(stdout);
    if (!read_answer(&file2))
        return fail("no output data file name given");

    // The team gets ready while the record is read (which goes through no
    // stdio stream: with a second thread about, every stdio call locks). Its
    // threads end with the process: joining them costs a millisecond.
    static Workers &workers = *new Workers(threads);
    RecordResult read = ReadRecordFile(file1);
    if (!read.ok())
        return fail(read.error);
    for (const std::string &w : read.warnings)
        std::fprintf(stderr, "vortamel: warning: %s\n", w.c_str());

    const std::string results_name = "results file '" + Shown(file2) + "'";
    OutputFile results;
    if (!results.open(file2, &err))
        return fail(results_name + ": cannot be created: " + err);

    OpenScreen();
    Progress progress = ScreenProgress();
    Analysis analysis = Analyse(read.record, &progress, &workers);
    DrawCurves(analysis);
    results.write(ResultsText(analysis));
    if (!results.commit(&err))
        return fail(results_name + ": could not be written: " + err);
    CheckMark(3);

    gotoxy(54, 24);
    cprintf("%s", CLOSING_LINE_1);
    gotoxy(54, 25);
    cprintf("%s", CLOSING_LINE_2);
    // The image's name is told on standard error, so that a script can find
    // it whichever name it took.
    std::string png = ImagePath(file1, file2);
    if (!png.empty() && graph_savepng(png.c_str(), &err))
        std::fprintf(stderr, "\nvortamel: screen image written to '%s'\n", Shown(png).c_str());
    else if (!png.empty())
        std::fprintf(stderr, "\nvortamel: screen image '%s' not written: %s\n", Shown(png).c_str(), err.c_str());
    getch();
    return 1;
}

// No exception leaves the program: one no caller foresaw (memory run out, a
// failure of the system) ends the run with a message and status 2, never
// with an abort.
int ProgramMain(int argc, char **argv)
{
    const char *line = argc > 1 ? "" : "\n";   // the dialog's prompt may be open
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fflush(stdout);
        // Its text is shown through a string, which may find no memory either.
        try {
            std::fprintf(stderr, "%svortamel: %s\n", line, Failure(e).c_str());
        } catch (const std::bad_alloc &) {
            std::fprintf(stderr, "%svortamel: out of memory\n", line);
        }
    } catch (...) {
        std::fflush(stdout);
        std::fprintf(stderr, "%svortamel: an unexpected failure\n", line);
    }
    return 2;
}
