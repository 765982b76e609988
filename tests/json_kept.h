// Copies of the JSON documents a test leaves behind, for the test command's
// check of every one of them against docs/vortamel.schema.json
// (tests/json_schema_check.py, the last test CTest runs): when
// VORTAMEL_JSON_KEPT names a folder, each *.json under a test's folder goes
// to KEPT/SUITE.TEST/ under its path there (a document this test program
// kept already, byte for byte, is not kept again).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

// `own` holds the files the test itself put there, by their path from
// `dir`, with their bytes: a fixture of a user's file at a document's name
// is no document of the program's, unless the program has since replaced it.
// `under` is a folder in the test's, for a test that runs the program in
// many folders of its own.
inline void KeepJsonDocuments(const std::filesystem::path &dir, const std::map<std::string, std::string> &own = {},
                              const std::string &under = "")
{
    namespace fs = std::filesystem;
    const char *kept = std::getenv("VORTAMEL_JSON_KEPT");
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!kept || !*kept || !test)
        return;
    std::string label = std::string(test->test_suite_name()) + "." + test->name();
    for (char &c : label)
        if (c == '/')
            c = '_';
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().extension() != ".json" || it->is_symlink(ec) || !it->is_regular_file(ec))
            continue;
        const std::string name = fs::relative(it->path(), dir).string();
        std::ifstream f(it->path(), std::ios::binary);
        std::stringstream bytes;
        bytes << f.rdbuf();
        if (auto was = own.find(name); was != own.end() && was->second == bytes.str())
            continue;
        static std::set<size_t> seen;
        if (!seen.insert(std::hash<std::string>()(bytes.str())).second)
            continue;
        const fs::path copy = fs::path(kept) / label / under / name;
        fs::create_directories(copy.parent_path());
        std::ofstream(copy, std::ios::binary) << bytes.str();
    }
}
