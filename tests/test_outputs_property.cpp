// Property of the command line over generated output folders: whatever lies
// at each name the program makes for a record's outputs (nothing, a user's
// file, the program's own earlier output of that kind or of another, a link
// to a file elsewhere, a dangling link, a FIFO, a folder) and whatever the
// options, no run blocks, no file changes but the program's own outputs
// (and, with --overwrite, a user's regular file at an output's name),
// nothing changes outside the output folder but the summary named, and a
// record is written exactly when nothing at its names forbids it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "tests/json_kept.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void put(const fs::path &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Every entry below `root` by its path: its kind and, for a file its bytes,
// for a link its target. Links are not followed.
std::map<std::string, std::string> snapshot(const fs::path &root)
{
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path &p = it->path();
        const std::string name = fs::relative(p, root).string();
        const fs::file_status st = fs::symlink_status(p);
        if (fs::is_symlink(st))
            entries[name] = "link to " + fs::read_symlink(p).string();
        else if (fs::is_regular_file(st))
            entries[name] = "file " + slurp(p);
        else if (fs::is_directory(st))
            entries[name] = "folder";
        else
            entries[name] = "special";
    }
    return entries;
}

std::string decay(double lambda)
{
    std::string text;
    char buf[64];
    for (int i = 0; i < 200; i++) {
        std::snprintf(buf, sizeof buf, "%.6f\n", 10000 * (1 - std::exp(-lambda * (i + 1))));
        text += buf;
    }
    return text;
}

// The program with `args` in `dir`, its standard error in *errors; its exit
// status, -1 when it hung. The stages beside the analysis write into the
// same files: left out, the runs are several times quicker.
int run(const fs::path &dir, const std::string &args, std::string *errors)
{
    const fs::path err = dir.parent_path() / "stderr";
    const std::string cmd = "cd '" + dir.string() + "' && timeout 20 '" VORTAMEL_BIN "' -q --no-refine --no-discrete "
                            + args + " < /dev/null > /dev/null 2> '" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    *errors = slurp(err);
    return WIFEXITED(status) && WEXITSTATUS(status) != 124 ? WEXITSTATUS(status) : -1;
}

// What may lie at a derived name before the run.
enum Lies { NOTHING, USERS_FILE, OWN_OF_THAT_KIND, OWN_OF_ANOTHER_KIND, LINK, DANGLING_LINK, FIFO, FOLDER, KINDS };

TEST(OutputsProperty, NothingButTheProgramsOwnOutputsChanges)
{
    char tmpl[] = "/tmp/vortamel-outputs-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const fs::path root = tmpl;

    // The program's own outputs of every kind, made once.
    const fs::path seed = root / "seed";
    fs::create_directories(seed);
    put(seed / "s.txt", decay(0.03));
    put(seed / "t.txt", decay(0.07));
    std::map<std::string, std::string> own;   // by the name's ending
    for (const char *ext : {"svg", "pdf", "png"}) {
        std::string errors;
        ASSERT_EQ(run(seed, std::string("--plot f.") + ext + " s.txt t.txt", &errors), 0) << errors;
        own[std::string(".plot.") + ext] = slurp(seed / ("s.plot." + std::string(ext)));
    }
    for (const char *ext : {".results.txt", ".json", ".png"})
        own[ext] = slurp(seed / ("s" + std::string(ext)));
    KeepJsonDocuments(seed, {}, "seed");
    fs::remove_all(seed);

    std::mt19937 random(20);
    const int RUNS = 150;
    for (int n = 0; n < RUNS; n++) {
        const fs::path dir = root / std::to_string(n);
        fs::create_directories(dir / "elsewhere");
        put(dir / "elsewhere" / "precious", "the user's own, outside the output folder");
        const bool apart = random() % 2;   // outputs in a folder of their own, or beside the records
        const fs::path outputs = apart ? dir / "out" : dir;
        fs::create_directories(outputs);

        const std::vector<std::string> all_records = {"a.txt", "b.dat", "c"};
        std::vector<std::string> records;
        for (const std::string &r : all_records)
            if (random() % 3 != 0 || records.empty())
                records.push_back(r);
        for (size_t i = 0; i < records.size(); i++)
            put(dir / records[i], decay(0.02 * (i + 1)));

        const bool no_image = random() % 3 == 0, overwrite = random() % 3 == 0, summary = random() % 2;
        const std::string plot = std::vector<std::string>{"", "svg", "pdf", "png"}[random() % 4];
        std::string args = apart ? "-o out" : "";
        args += no_image ? " --no-image" : "";
        args += overwrite ? " --overwrite" : "";
        args += summary ? " --summary summary.csv" : "";
        // One record's figure is named as typed, outside the derived names.
        args += plot.empty() ? "" : " --plot f." + plot;
        args += " -j " + std::to_string(1 + random() % 3);
        for (const std::string &r : records)
            args += " " + r;

        // The derived names of each record, and what is put at them.
        std::vector<std::string> endings = {".results.txt", ".json"};
        if (!no_image)
            endings.push_back(".png");
        if (!plot.empty() && records.size() > 1)
            endings.push_back(".plot." + plot);
        std::map<std::string, Lies> lies;   // by path from the output folder
        std::map<std::string, bool> blocked;
        std::map<std::string, std::string> put_here;   // the files put at the names, by path from `dir`
        auto put_fixture = [&](const fs::path &at, const std::string &bytes) {
            put(at, bytes);
            put_here[fs::relative(at, dir)] = bytes;
        };
        for (const std::string &r : records) {
            const std::string stem = r.substr(0, r.rfind('.') == std::string::npos ? r.size() : r.rfind('.'));
            for (const std::string &ending : endings) {
                const std::string name = stem + ending;
                const fs::path at = outputs / name;
                const Lies what = random() % 3 == 0 ? (Lies)(random() % KINDS) : NOTHING;
                lies[name] = what;
                switch (what) {
                case NOTHING: break;
                case USERS_FILE: put_fixture(at, "the user's " + name); break;
                case OWN_OF_THAT_KIND: put_fixture(at, own[ending]); break;
                case OWN_OF_ANOTHER_KIND: put_fixture(at, own[ending == ".json" ? ".results.txt" : ".json"]); break;
                case LINK: fs::create_symlink(fs::relative(dir / "elsewhere" / "precious", outputs), at); break;
                case DANGLING_LINK: fs::create_symlink("missing", at); break;
                case FIFO: ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); break;
                case FOLDER: fs::create_directories(at / "inside"); break;
                case KINDS: break;
                }
                const bool replaceable = what == NOTHING || what == OWN_OF_THAT_KIND
                                         || (overwrite && (what == USERS_FILE || what == OWN_OF_ANOTHER_KIND));
                blocked[r] = blocked[r] || !replaceable;
            }
        }

        const std::map<std::string, std::string> before = snapshot(dir);
        std::string errors;
        const int status = run(dir, args, &errors);
        std::string what = "run " + std::to_string(n) + ": vortamel " + args + ", at the names:";
        for (const auto &[name, at] : lies)
            what += " " + name + " " + std::to_string(at);
        what += "; its messages: " + errors;
        ASSERT_NE(status, -1) << what << ": blocked or killed";
        const std::map<std::string, std::string> after = snapshot(dir);
        KeepJsonDocuments(dir, put_here, "run" + std::to_string(n));

        // Two links at derived names to one file make the plan refuse the
        // whole call before any work: then nothing at all is written.
        if (errors.find("would replace") != std::string::npos)
            for (auto &[r, refused] : blocked)
                refused = true;
        bool any_blocked = false;
        const std::string prefix = apart ? "out/" : "";
        for (const std::string &r : records) {
            any_blocked = any_blocked || blocked[r];
            const std::string stem = r.substr(0, r.rfind('.') == std::string::npos ? r.size() : r.rfind('.'));
            for (const std::string &ending : endings) {
                const std::string name = prefix + stem + ending;
                auto was = before.find(name);
                auto is = after.find(name);
                if (blocked[r]) {
                    // Nothing of a refused record is written.
                    EXPECT_EQ(is == after.end(), was == before.end()) << what << ": " << name;
                    if (was != before.end() && is != after.end()) {
                        EXPECT_EQ(is->second, was->second) << what << ": " << name;
                    }
                } else {
                    ASSERT_TRUE(is != after.end()) << what << ": " << name << " not written";
                    EXPECT_EQ(is->second.substr(0, 5), "file ") << what << ": " << name;
                }
            }
        }
        EXPECT_EQ(status, any_blocked ? 2 : 0) << what;

        // Every other entry as it was; new ones only the records' outputs and the summary.
        std::set<std::string> may_change;
        for (const std::string &r : records) {
            if (blocked[r])
                continue;
            const std::string stem = r.substr(0, r.rfind('.') == std::string::npos ? r.size() : r.rfind('.'));
            for (const std::string &ending : endings)
                may_change.insert(prefix + stem + ending);
        }
        if (summary)
            may_change.insert("summary.csv");
        if (!plot.empty() && records.size() == 1)
            may_change.insert("f." + plot);
        for (const auto &[name, entry] : before)
            if (!may_change.count(name)) {
                auto is = after.find(name);
                EXPECT_TRUE(is != after.end() && is->second == entry) << what << ": " << name << " changed";
            }
        for (const auto &[name, entry] : after)
            EXPECT_TRUE(before.count(name) || may_change.count(name)) << what << ": " << name << " appeared";
        EXPECT_EQ(slurp(dir / "elsewhere" / "precious"), "the user's own, outside the output folder") << what;
    }
    fs::remove_all(root);
}

}   // namespace
