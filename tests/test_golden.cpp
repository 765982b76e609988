// The program on the project's golden records (tests/golden/records): the
// results file must be the one in tests/golden/expected byte for byte, and
// the screen image the expected one pixel for pixel (decoded: the encoding of
// the image may change, its pixels may not). The expected files were made by
// the program before its analysis became a library, and are never
// regenerated to make a change pass.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

const std::string GOLDEN = VORTAMEL_SOURCE_DIR "/tests/golden";

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The palette colours of every pixel, row by row; empty when unreadable.
std::vector<unsigned> pixels(const std::string &path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned> rgba(PNG_IMAGE_SIZE(image) / 4);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return {};
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    return rgba;
}

std::vector<std::string> records()
{
    std::vector<std::string> names;
    if (DIR *d = opendir((GOLDEN + "/records").c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0)
                names.push_back(n.substr(0, n.size() - 4));
        }
        closedir(d);
    }
    return names;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, ResultsAndScreenAsBefore)
{
    const std::string &name = GetParam();
    char tmpl[] = "/tmp/vortamel-golden-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl;
    std::string cmd = "printf '%s\\n%s\\n' '" + GOLDEN + "/records/" + name + ".txt' '" + dir
                      + "/out.txt' | '" VORTAMEL_BIN "' > /dev/null 2>&1";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    std::string expected = slurp(GOLDEN + "/expected/" + name + ".txt");
    ASSERT_EQ(expected.size() > 0, true);
    EXPECT_TRUE(slurp(dir + "/out.txt") == expected) << "results file of " << name << " differs";
    std::vector<unsigned> want = pixels(GOLDEN + "/expected/" + name + ".png"), got = pixels(dir + "/out.png");
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(got.size(), want.size()) << "screen image of " << name;
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); i++)
        differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u) << "pixels of " << name << " differ";
    std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Records, Golden, ::testing::ValuesIn(records()), [](const auto &info) { return info.param; });

TEST(GoldenSet, IsThere)
{
    // A dozen records of different kinds; a missing folder must not pass silently.
    EXPECT_GE(records().size(), 12u);
}

}   // namespace
