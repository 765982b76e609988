// A fresh folder for each test, removed after it (its JSON documents kept
// for the schema's check first, tests/json_kept.h), and the file helpers
// the tests of the program share.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/json_kept.h"

class ScratchDir : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/vortamel-test-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override
    {
        KeepJsonDocuments(dir, written_);
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string at(const std::string &name) const { return dir + "/" + name; }
    void write(const std::string &name, const std::string &text) const
    {
        std::ofstream(at(name), std::ios::binary) << text;
        written_[name] = text;
    }
    std::string slurp(const std::string &name) const
    {
        std::ifstream f(at(name), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    bool exists(const std::string &name) const { return std::ifstream(at(name)).good(); }

private:
    mutable std::map<std::string, std::string> written_;   // what write() put, by name
};
