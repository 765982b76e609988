// Property of the dialog run over generated folders and answers: whatever
// the names typed (blanks inside and around them, blank lines, no extension,
// hidden names, the same name twice) and whatever files lie in the folder
// (data, earlier results, the user's own files and pictures at the image's
// names, earlier screen images of this program, names that are pieces of
// the answers), no file changes but the results file named in the dialog and
// an earlier screen image of this program, and no file appears but the
// results and the image that standard error names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "vortamel/version.h"

namespace {

const char MARK[] = "Vortamel " VORTAMEL_VERSION " screen image";

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::map<std::string, std::string> folder(const std::string &dir)
{
    std::map<std::string, std::string> files;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n[0] != '~')
                files[n] = slurp(dir + "/" + n);
        }
        closedir(d);
    }
    return files;
}

std::string record()
{
    std::string text;
    char buf[32];
    for (int n = 0; n < 300; n++) {
        std::snprintf(buf, sizeof buf, "%.3f\n", 5000 * (1 - std::exp(-0.02 * (n + 1))));
        text += buf;
    }
    return text;
}

TEST(FilesKept, OnlyTheResultsAndTheProgramsOwnImageChange)
{
    char tmpl[] = "/tmp/vortamel-kept-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = tmpl;

    // A screen image of this program, made once, to lie in the folders.
    ASSERT_EQ(std::system(("cd '" + dir + "' && printf 'seed.txt\\nseed.out\\n' > ~answers && "
                           + std::string("printf '0\\n10\\n15\\n17\\n' > seed.txt && '") + VORTAMEL_BIN
                           + "' < ~answers > /dev/null 2>&1; true")
                              .c_str()),
              0);
    const std::string own_image = slurp(dir + "/seed.png");
    ASSERT_NE(own_image.find(MARK), std::string::npos);
    std::system(("rm -f '" + dir + "'/seed.* '" + dir + "'/~answers").c_str());

    const std::vector<std::string> data_names = {"decay.txt", "my data.txt", "decay", ".hidden", "x.png", "a.b.c"};
    const std::vector<std::string> result_names = {"decay.res", "results.txt", "my results.txt", "out",      ".res",
                                                   "decay.txt", "x.png",       "r.png",          "decay.png"};
    std::mt19937 gen(17);
    auto pick = [&](const std::vector<std::string> &v) { return v[gen() % v.size()]; };
    auto pad = [&](const std::string &name) {
        const char *blanks[] = {"", " ", "\t", "  \t"};
        std::string lead = gen() % 3 ? "" : "\n  \n";
        return lead + blanks[gen() % 4] + name + blanks[gen() % 4] + (gen() % 4 ? "\n" : "\r\n");
    };

    for (int scenario = 0; scenario < 40; scenario++) {
        std::system(("rm -rf '" + dir + "'/* '" + dir + "'/.[!.]*").c_str());
        const std::string data = pick(data_names), results = pick(result_names);
        std::map<std::string, std::string> before;
        before[data] = record();
        // Files that may meet the names the run takes or the pieces of its answers.
        const std::vector<std::string> others = {
            "decay.png", "decay.res.png", "decay.res.1.png", "results.png",   "results.txt.png",
            "my",        "data.txt",      "results.txt",     "out.png",       "my results.png",
            ".res.png",  "r.png.png",     "x.png.png",       "decay.png.png", "decay.txt.png"};
        for (const std::string &o : others) {
            if (o == data || gen() % 2)
                continue;
            before[o] = gen() % 3 == 0 ? own_image : "the user's " + o + "\n";
        }
        for (const auto &[name, text] : before)
            std::ofstream(dir + "/" + name, std::ios::binary) << text;
        std::ofstream(dir + "/~answers", std::ios::binary) << pad(data) + pad(results);

        std::string cmd = "cd '" + dir + "' && '" VORTAMEL_BIN "' < ~answers > /dev/null 2> ~stderr";
        int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        const std::string errtext = slurp(dir + "/~stderr");
        const std::string what = "data '" + data + "', results '" + results + "': " + errtext;
        EXPECT_EQ(WEXITSTATUS(status), 1) << what;

        std::string image;
        const std::string said = "screen image written to '";
        size_t at = errtext.find(said);
        if (at != std::string::npos)
            image = errtext.substr(at + said.size(), errtext.find('\'', at + said.size()) - at - said.size());
        EXPECT_FALSE(image.empty()) << what;

        std::map<std::string, std::string> after = folder(dir);
        for (const auto &[name, text] : before) {
            if (name == results)
                continue;
            ASSERT_TRUE(after.count(name)) << name << " is gone; " << what;
            if (name == image)
                EXPECT_EQ(text, own_image) << name << " was not the program's image; " << what;
            else
                EXPECT_EQ(after[name], text) << name << " changed; " << what;
        }
        for (const auto &[name, text] : after) {
            if (!before.count(name)) {
                EXPECT_TRUE(name == results || name == image) << name << " appeared; " << what;
            }
        }
        EXPECT_NE(after[results].find("=======Phase Function========"), std::string::npos) << what;
        EXPECT_NE(after[image].find(MARK), std::string::npos) << what;
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

}   // namespace
