// The command line's outputs at the names it makes (NAME.results.txt,
// NAME.json, NAME.png, NAME.plot.EXT): a link, a FIFO, a socket or a folder
// there is refused at once, a file this program did not write is kept
// unless --overwrite is given, and the program's own earlier outputs are
// replaced; the names the user typed are written as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/marked_png.h"
#include "tests/scratch_dir.h"

namespace {

class OutputsKept : public ScratchDir {
protected:
    std::string out, errtext;

    // The program with `args` in dir; its exit status (-1 when it hung).
    int run(const std::string &args)
    {
        std::string cmd = "cd '" + dir + "' && timeout 30 '" VORTAMEL_BIN "' --no-refine --no-discrete " + args
                          + " < /dev/null > ~stdout 2> ~stderr";
        int status = std::system(cmd.c_str());
        out = slurp("~stdout");
        errtext = slurp("~stderr");
        return WIFEXITED(status) && WEXITSTATUS(status) != 124 ? WEXITSTATUS(status) : -1;
    }
    bool is_link(const std::string &name) const
    {
        struct stat st;
        return lstat(at(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
};

std::string decay(double lambda)
{
    std::string text;
    char buf[64];
    for (int i = 0; i < 300; i++) {
        std::snprintf(buf, sizeof buf, "%.6f\n", 10000 * (1 - std::exp(-lambda * (i + 1))));
        text += buf;
    }
    return text;
}

// Each kind of file at each derived name of record a, beside a record b
// with nothing in its way: a's outputs are all refused (none written, the
// file named), b's written, status 2; with --overwrite a user's regular
// file is replaced, the rest still refused.
TEST_F(OutputsKept, WhatLiesAtADerivedName)
{
    const struct {
        const char *kind;
        const char *reason;   // of the refusal without --overwrite; empty: replaced
        bool refused_with_overwrite;
    } kinds[] = {
        {"user's file", "a file of that name that this program did not write is kept (--overwrite replaces it)", false},
        {"own output of another kind", "a file of that name that this program did not write is kept", false},
        {"link to a file elsewhere", "it is a symbolic link", true},
        {"dangling link", "it is a symbolic link", true},
        {"fifo", "it is a FIFO", true},
        {"folder", "it is a directory", true},
    };
    const std::vector<std::string> derived = {"a.results.txt", "a.json", "a.png", "a.plot.svg"};
    // What the program writes for another record, to lie at a name of another kind.
    write("c.txt", decay(0.1));
    ASSERT_EQ(run("-q --no-image c.txt"), 0) << errtext;
    const std::string own_results = slurp("c.results.txt"), own_json = slurp("c.json");
    for (const auto &k : kinds)
        for (const std::string &name : derived)
            for (bool overwrite : {false, true}) {
                const std::string what = std::string(k.kind) + " at " + name + (overwrite ? ", --overwrite" : "");
                std::system(("rm -rf '" + dir + "'/*").c_str());
                write("a.txt", decay(0.02));
                write("b.txt", decay(0.05));
                write("elsewhere", "the user's own");
                const std::string kind = k.kind;
                if (kind == "user's file")
                    write(name, "the user's own");
                else if (kind == "own output of another kind")
                    write(name, name == "a.json" ? own_results : own_json);
                else if (kind == "link to a file elsewhere")
                    ASSERT_EQ(symlink("elsewhere", at(name).c_str()), 0);
                else if (kind == "dangling link")
                    ASSERT_EQ(symlink("missing", at(name).c_str()), 0);
                else if (kind == "fifo")
                    ASSERT_EQ(mkfifo(at(name).c_str(), 0644), 0);
                else
                    ASSERT_EQ(mkdir(at(name).c_str(), 0755), 0);
                const std::string before = kind == "fifo" || kind == "folder" ? "" : slurp(name);

                const int status =
                    run(std::string("--plot f.svg ") + (overwrite ? "--overwrite " : "") + "a.txt b.txt");
                const bool refused = !overwrite || k.refused_with_overwrite;
                ASSERT_EQ(status, refused ? 2 : 0) << what << ": " << errtext;
                for (const char *ext : {".results.txt", ".json", ".png", ".plot.svg"})
                    EXPECT_TRUE(exists(std::string("b") + ext)) << what << ": b" << ext;
                EXPECT_EQ(slurp("elsewhere"), "the user's own") << what;
                if (!refused) {
                    EXPECT_EQ(errtext, "vortamel: 2 analysed, 0 refused, 0 with warnings\n") << what;
                    EXPECT_NE(slurp(name), before) << what;
                    continue;
                }
                EXPECT_NE(errtext.find("'./" + name + "' not written: " + k.reason), std::string::npos)
                    << what << ": " << errtext;
                EXPECT_EQ(std::count(errtext.begin(), errtext.end(), '\n'), 2) << what << ": " << errtext;
                EXPECT_TRUE(errtext.ends_with("\nvortamel: 1 analysed, 1 refused, 0 with warnings\n")) << errtext;
                for (const std::string &other : derived) {
                    if (other != name) {
                        EXPECT_FALSE(exists(other)) << what << ": " << other << " written";
                    }
                }
                if (kind == "link to a file elsewhere" || kind == "dangling link") {
                    EXPECT_TRUE(is_link(name)) << what;
                } else if (kind != "fifo" && kind != "folder") {
                    EXPECT_EQ(slurp(name), before) << what;
                }
                EXPECT_FALSE(exists("missing")) << what;
            }
}

// Links at two of a record's derived names into one file, or into the
// record itself: the plan takes each link as the entry it is, so that the
// run refuses that record alone and goes on with the others.
TEST_F(OutputsKept, LinksAtDerivedNamesRefuseTheirRecordAlone)
{
    for (const char *target : {"elsewhere", "a.txt"}) {
        std::system(("rm -rf '" + dir + "'/*").c_str());
        write("a.txt", decay(0.02));
        write("b.txt", decay(0.05));
        write("elsewhere", "the user's own");
        const std::string a = slurp("a.txt");
        ASSERT_EQ(symlink(target, at("a.json").c_str()), 0);
        ASSERT_EQ(symlink(target, at("a.png").c_str()), 0);
        ASSERT_EQ(run("-q a.txt b.txt"), 2) << target << ": " << errtext;
        EXPECT_NE(errtext.find("'./a.json' not written: it is a symbolic link"), std::string::npos)
            << target << ": " << errtext;
        EXPECT_TRUE(exists("b.json") && exists("b.results.txt")) << target;
        EXPECT_FALSE(exists("a.results.txt")) << target;
        EXPECT_EQ(slurp("elsewhere"), "the user's own");
        EXPECT_EQ(slurp("a.txt"), a);
    }
}

// The same command run again over its own outputs, of every kind and every
// figure format, replaces them; a foreign file at a figure's derived name
// of each format is kept, one of an earlier version of the program is not.
TEST_F(OutputsKept, OwnOutputsAreReplacedForeignFiguresKept)
{
    write("a.txt", decay(0.02));
    write("b.txt", decay(0.05));
    for (const char *ext : {"svg", "pdf", "png"}) {
        const std::string args = std::string("-q --plot f.") + ext + " a.txt b.txt";
        ASSERT_EQ(run(args), 0) << errtext;
        ASSERT_EQ(run(args), 0) << ext << ": " << errtext;
        const std::string figure = std::string("a.plot.") + ext;
        write(figure, std::string(ext) == "png" ? MarkedPng("Software", "another program") : "a figure of mine");
        EXPECT_EQ(run(args), 2) << ext;
        EXPECT_NE(errtext.find("figure './" + figure + "' not written"), std::string::npos) << errtext;
    }
    // An earlier version's image and figure carry its version in their marks.
    write("a.png", MarkedPng("Software", "Vortamel 0.1 screen image"));
    write("a.plot.png", MarkedPng("Software", "Vortamel 0.1 figure"));
    EXPECT_EQ(run("-q --plot f.png a.txt b.txt"), 0) << errtext;
    write("a.png", MarkedPng("Software", "Vortamel 0.1 figure"));
    EXPECT_EQ(run("-q --plot f.png a.txt b.txt"), 2) << "a figure's mark is no screen image's";
}

// A user's decay.png and decay.json beside decay.txt stay; --overwrite
// replaces them. Names the user typed are written as a redirection writes
// them: through a link, into a device.
TEST_F(OutputsKept, UsersFilesAndTypedNames)
{
    write("decay.txt", decay(0.02));
    write("decay.png", MarkedPng("Software", "a camera"));
    write("decay.json", "{\"mine\": true}\n");
    EXPECT_EQ(run("decay.txt"), 2);
    EXPECT_EQ(errtext,
              "vortamel: JSON file './decay.json' not written: a file of that name that this program did "
              "not write is kept (--overwrite replaces it)\n");
    EXPECT_FALSE(exists("decay.results.txt"));
    EXPECT_EQ(slurp("decay.json"), "{\"mine\": true}\n");
    EXPECT_EQ(slurp("decay.png"), MarkedPng("Software", "a camera"));
    ASSERT_EQ(run("--overwrite decay.txt"), 0) << errtext;
    EXPECT_EQ(slurp("decay.json").substr(0, 1), "{");
    EXPECT_NE(slurp("decay.json"), "{\"mine\": true}\n");
    EXPECT_NE(slurp("decay.png"), MarkedPng("Software", "a camera"));
    ASSERT_EQ(run("decay.txt"), 0) << "its own outputs are replaced: " << errtext;

    write("elsewhere.csv", "");
    write("elsewhere.svg", "");
    ASSERT_EQ(symlink("elsewhere.csv", at("table.csv").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere.svg", at("figure.svg").c_str()), 0);
    ASSERT_EQ(run("-q --summary table.csv --plot figure.svg decay.txt"), 0) << errtext;
    EXPECT_TRUE(is_link("table.csv") && is_link("figure.svg"));
    EXPECT_EQ(slurp("elsewhere.csv").substr(0, 14), "record,status,");
    EXPECT_EQ(slurp("elsewhere.svg").substr(0, 5), "<?xml");
    ASSERT_EQ(run("-q --summary /dev/stdout decay.txt"), 0) << errtext;
    EXPECT_EQ(out.substr(0, 14), "record,status,");
}

}   // namespace
