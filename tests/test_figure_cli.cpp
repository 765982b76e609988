// --plot on the command line: the figure's name for one record and for
// several, none for a refused record, the same bytes for every number of
// jobs, refusals before anything is done (a bad extension, a name taken by
// another output, a module that cannot be loaded or is of another build),
// an earlier figure kept when the write fails, cairo loaded only when a
// figure is asked for, and the discrete fits' decay drawn when they ran.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "figure/figure.h"
#include "figure/layout.h"
#include "tests/scratch_dir.h"

namespace {

const std::string BIN = VORTAMEL_BIN;
const std::string MODULE = BIN.substr(0, BIN.rfind('/') + 1) + "vortamel-figure.so";

class Plot : public ScratchDir {
protected:
    std::string errtext;

    // `program` with `args`, in dir, `env` before it; its exit status.
    int run(const std::string &args, const std::string &program = BIN, const std::string &env = "")
    {
        std::string cmd = "cd '" + dir + "' && " + env + " timeout 120 '" + program + "' " + args
                          + " < /dev/null > ~stdout 2> ~stderr";
        int status = std::system(cmd.c_str());
        errtext = slurp("~stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The names of the files in a folder of dir, but the run's own.
    std::vector<std::string> names(const std::string &sub = "")
    {
        std::vector<std::string> n;
        if (DIR *d = opendir(at(sub).c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.' && e->d_name[0] != '~')
                    n.push_back(e->d_name);
            closedir(d);
        }
        std::sort(n.begin(), n.end());
        return n;
    }
    void records()
    {
        write("fast.txt", exponential(0.05, 400));
        write("slow.txt", exponential(0.005, 3000));
        write("table.txt", table());
    }
    static std::string exponential(double lambda, int n)
    {
        std::string text;
        char buf[64];
        for (int i = 0; i < n; i++) {
            std::snprintf(buf, sizeof buf, "%.6f\n", 20000 * (1 - std::exp(-lambda * (i + 1))));
            text += buf;
        }
        return text;
    }
    // Time, and counts per bin at two rates: a record per column.
    static std::string table()
    {
        std::string text = "time counts_a counts_b\n";
        char buf[96];
        for (int i = 0; i < 500; i++) {
            std::snprintf(buf, sizeof buf, "%d %.3f %.3f\n", i, 1000 * std::exp(-0.02 * i), 300 * std::exp(-0.1 * i));
            text += buf;
        }
        return text;
    }
};

bool IsSvg(const std::string &bytes) { return bytes.rfind("<?xml", 0) == 0 && bytes.find("<svg") != std::string::npos; }
bool IsPng(const std::string &bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

TEST_F(Plot, OneRecordsFigureIsTheNameGiven)
{
    records();
    ASSERT_EQ(run("-o out --plot figure.svg fast.txt"), 0) << errtext;
    EXPECT_EQ(errtext, "");
    // Named as given, from the current folder like --summary; the other
    // outputs in the output folder.
    EXPECT_TRUE(IsSvg(slurp("figure.svg")));
    EXPECT_EQ(names("out"), (std::vector<std::string>{"fast.json", "fast.png", "fast.results.txt"}));
    ASSERT_EQ(run("--no-image --plot out/f.PNG --bin-width 16ps slow.txt"), 0) << errtext;
    EXPECT_TRUE(IsPng(slurp("out/f.PNG")));
}

TEST_F(Plot, SeveralRecordsGiveNamePlotExt)
{
    records();
    write("broken.txt", "1\n2\nfoo\n");
    EXPECT_EQ(run("-q -o out --no-image --plot x.png fast.txt broken.txt slow.txt"), 2);
    EXPECT_EQ(errtext, "vortamel: data file 'broken.txt': line 3: 'foo' is not a number\n");
    // The refused record has no figure.
    EXPECT_EQ(names("out"), (std::vector<std::string>{"fast.json", "fast.plot.png", "fast.results.txt", "slow.json",
                                                      "slow.plot.png", "slow.results.txt"}));
    EXPECT_FALSE(exists("x.png"));
    EXPECT_TRUE(IsPng(slurp("out/fast.plot.png")));
    // The columns of one file are several records.
    ASSERT_EQ(run("-q -o cols --no-image --counts --column 2,3 --time-column 1 --plot f.pdf table.txt"), 0) << errtext;
    EXPECT_EQ(slurp("cols/table.col2.plot.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(slurp("cols/table.col3.plot.pdf").substr(0, 5), "%PDF-");
}

TEST_F(Plot, SameFiguresForEveryNumberOfJobs)
{
    records();
    for (const char *ext : {"svg", "png"}) {
        const std::string e = ext;
        ASSERT_EQ(run("-q -j 1 -o one --no-image --plot f." + e + " fast.txt slow.txt"), 0) << errtext;
        ASSERT_EQ(run("-q -j 3 -o three --no-image --plot f." + e + " fast.txt slow.txt"), 0) << errtext;
        for (const char *r : {"fast", "slow"}) {
            const std::string name = std::string(r) + ".plot." + e;
            EXPECT_FALSE(slurp("one/" + name).empty()) << name;
            EXPECT_TRUE(slurp("one/" + name) == slurp("three/" + name)) << name << ": -j 1 and -j 3 differ";
        }
    }
}

TEST_F(Plot, RefusedBeforeAnythingIsDone)
{
    records();
    struct Case {
        std::string args, message;
    } cases[] = {
        {"--plot fig.jpg fast.txt",
         "vortamel: --plot 'fig.jpg': the figure's format is taken from its extension: .svg, .pdf or .png\n"},
        {"--plot fig fast.txt",
         "vortamel: --plot 'fig': the figure's format is taken from its extension: .svg, .pdf or .png\n"},
        {"--plot fast.png fast.txt",
         "vortamel: output 'fast.png' of record 'fast.txt' would replace the output of record 'fast.txt'\n"},
        {"--plot slow.png fast.txt slow.txt --no-image -o .",
         ""},   // several records: the figures are NAME.plot.png, no clash
        {"--no-image -o out --plot s.svg fast.txt --summary s.svg",
         "vortamel: summary 's.svg' would replace the output of record 'fast.txt'\n"},
    };
    for (const Case &c : cases) {
        const std::vector<std::string> before = names();
        const int status = run(c.args);
        if (c.message.empty()) {
            EXPECT_EQ(status, 0) << c.args << ": " << errtext;
            continue;
        }
        EXPECT_EQ(status, 2) << c.args;
        EXPECT_EQ(errtext, c.message) << c.args;
        EXPECT_EQ(names(), before) << c.args << ": something was written";
    }
}

// The module is opened from the program's own folder (or its library
// folder) and nowhere else: a copy of the program without it refuses --plot at once, whatever module
// lies in the current folder or in LD_LIBRARY_PATH; beside it, it is used.
TEST_F(Plot, ModuleOnlyBesideTheProgram)
{
    records();
    ASSERT_EQ(std::system(("mkdir '" + at("alone") + "' && cp '" + BIN + "' '" + at("alone/vortamel") + "' && cp '"
                           + MODULE + "' '" + at("vortamel-figure.so") + "'")
                              .c_str()),
              0);
    const std::string copy = at("alone/vortamel");
    const std::vector<std::string> before = names();
    EXPECT_EQ(run("-o out --plot f.svg fast.txt", copy, "LD_LIBRARY_PATH='" + dir + "'"), 2);
    const std::string refusal = "vortamel: the figure module is neither beside the program ('" + dir
                                + "/alone/vortamel-figure.so') nor in its library folder ('" + dir + "/alone/";
    EXPECT_EQ(errtext.rfind(refusal, 0), 0u) << errtext;
    EXPECT_EQ(names(), before) << "something was written";
    // Without --plot the copy needs no module.
    EXPECT_EQ(run("-o out fast.txt", copy), 0) << errtext;
    ASSERT_EQ(std::system(("cp '" + MODULE + "' '" + at("alone/") + "'").c_str()), 0);
    EXPECT_EQ(run("-o out --plot f.svg fast.txt", copy), 0) << errtext;
    EXPECT_TRUE(IsSvg(slurp("f.svg")));
}

// A module of another build beside the program is refused before anything
// is done, whether its stamp is another or it has none.
TEST_F(Plot, ModuleOfAnotherBuildIsRefused)
{
    records();
    ASSERT_EQ(std::system(("mkdir '" + at("alone") + "' && cp '" + BIN + "' '" + at("alone/vortamel") + "'").c_str()),
              0);
    const struct {
        std::string module, its;
    } cases[] = {
        {RESTAMPED_MODULE, "its stamp 0.0-000000000000-abi1"},
        {UNSTAMPED_MODULE, "it has no stamp"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(std::system(("cp '" + c.module + "' '" + at("alone/vortamel-figure.so") + "'").c_str()), 0);
        const std::vector<std::string> before = names();
        EXPECT_EQ(run("-o out --plot f.svg fast.txt", at("alone/vortamel")), 2) << c.module;
        EXPECT_EQ(errtext, "vortamel: the figure module '" + dir + "/alone/vortamel-figure.so' is of another build ("
                               + c.its + ", this program's " + vortamel::FIGURE_BUILD_STAMP
                               + "): reinstall the program\n");
        EXPECT_EQ(names(), before) << c.module << ": something was written";
    }
}

// The dynamic linker's log (LD_DEBUG=libs) tells which libraries a run
// looked for: cairo and what it brings only with --plot.
TEST_F(Plot, CairoLoadedOnlyForAFigure)
{
    records();
    auto loaded = [&](const std::string &args) {
        std::system(("rm -rf '" + at("ld") + "' && mkdir '" + at("ld") + "'").c_str());
        EXPECT_EQ(run(args, BIN, "LD_DEBUG=libs LD_DEBUG_OUTPUT='" + at("ld/log") + "'"), 0) << errtext;
        std::string log;
        for (const std::string &n : names("ld"))
            log += slurp("ld/" + n);
        EXPECT_NE(log.find("find library=libc.so.6"), std::string::npos) << "no log from the dynamic linker";
        return log;
    };
    const std::string without = loaded("-o out fast.txt");
    for (const char *lib : {"libcairo", "libfontconfig", "libfreetype", "libpixman", "libX11", "libxcb"})
        EXPECT_EQ(without.find(std::string("find library=") + lib), std::string::npos) << lib << " without --plot";
    EXPECT_NE(loaded("-o out --plot f.png fast.txt").find("find library=libcairo.so.2"), std::string::npos);
}

// The pixels of exactly `rgb` in a PNG figure, in panel a's plot and in its
// legend strip above it; -1 each when the PNG cannot be read.
struct Panel {
    int curve = -1, legend = -1;
};
Panel PixelsOf(const std::string &bytes, int rgb)
{
    using namespace vortamel;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    const double s = PNG_DPI / 72;
    Panel p{0, 0};
    for (int y = (int)((LEGEND_A_BASELINE - TEXT_SIZE) * s); y < (int)(DATA_BOX.bottom * s); y++)
        for (int x = (int)(DATA_BOX.left * s); x < (int)(DATA_BOX.right * s); x++) {
            const png_byte *at = &pixels[((size_t)y * image.width + x) * 3];
            if ((at[0] << 16 | at[1] << 8 | at[2]) == rgb)
                (y < DATA_BOX.top * s ? p.legend : p.curve)++;
        }
    png_image_free(&image);
    return p;
}

// The best discrete model's decay is a line of its own colour in panel a,
// with its legend entry, when the fits ran; none with --no-discrete, and
// none for a record the fits refuse.
TEST_F(Plot, DiscreteModelsDecayInPanelA)
{
    records();
    write("tiny.txt", "1\n2\n3\n");
    struct Case {
        const char *args;
        bool drawn;
    } cases[] = {
        {"fast.txt", true},
        {"--no-refine fast.txt", true},
        {"--no-discrete fast.txt", false},
        {"tiny.txt", false},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(run(std::string("-q -o out --no-image --plot f.png ") + c.args), 0) << c.args << ": " << errtext;
        const Panel discrete = PixelsOf(slurp("f.png"), vortamel::DISCRETE_RGB),
                    implied = PixelsOf(slurp("f.png"), vortamel::IMPLIED_RGB);
        ASSERT_GT(implied.curve, 100) << c.args;
        EXPECT_EQ(discrete.curve > 100, c.drawn) << c.args << ": " << discrete.curve;
        EXPECT_EQ(discrete.legend > 10, c.drawn) << c.args << ": " << discrete.legend;
        if (!c.drawn) {
            EXPECT_EQ(discrete.curve + discrete.legend, 0) << c.args;
        }
    }
}

// An earlier figure of that name is kept when the new one cannot be
// written to the end; the record's other outputs, smaller, are written.
TEST_F(Plot, FailedWriteKeepsTheEarlierFigure)
{
    records();
    // Without the refined distribution, whose arrays make the JSON nearly as large as the figure.
    ASSERT_EQ(run("-o out --no-image --no-refine --plot f.png slow.txt"), 0) << errtext;
    const size_t figure = slurp("f.png").size(), json = slurp("out/slow.json").size(),
                 results = slurp("out/slow.results.txt").size();
    ASSERT_GT(figure, 2 * std::max(json, results)) << "the figure is no longer the largest output";
    write("f.png", "earlier figure");
    std::system(("rm -rf '" + at("out") + "'").c_str());
    // A file size limit between the other outputs and the figure: its
    // write fails as on a full disk.
    const rlim_t limit = (figure + std::max(json, results)) / 2;
    struct rlimit old, small = {limit, limit};
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const int status = run("-o out --no-image --no-refine --plot f.png slow.txt");
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(errtext, "vortamel: figure 'f.png' could not be written: File too large\n");
    EXPECT_EQ(slurp("f.png"), "earlier figure");
    EXPECT_EQ(slurp("out/slow.json").size(), json);
    EXPECT_EQ(names(), (std::vector<std::string>{"f.png", "fast.txt", "out", "slow.txt", "table.txt"}));
}

}   // namespace
