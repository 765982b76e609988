// Fuzz target: reading and checking the decay record. Whatever the bytes,
// ReadRecord either refuses them with a message naming the file or delivers
// a record that the analysis can take: 1 to 8000 finite values read as the
// "%f" conversion reads them, held at the last one to 8000, a total count
// that is not 0 and fits a 32-bit integer, and a finite mean lifetime of 0
// or more.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/record.h"
#include "tests/fuzz/memfile.h"

static void expect(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_record: %s\n", what);
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MemFile file("record");
    static float d[DATAMAX];
    file.write(data, size);

    int datasize = -1;
    float meanlife = 0;
    std::string err;
    if (!ReadRecord(file.path.c_str(), d, &datasize, &meanlife, &err)) {
        expect(!err.empty() && err.find(file.path) != std::string::npos, "refusal without a message naming the file");
        return 0;
    }
    expect(datasize >= 1 && datasize <= DATAMAX, "datasize outside 1 ... 8000");
    const float last = d[datasize - 1];
    expect(last > -2147483649.0 && last < 2147483648.0, "total count beyond 32 bits");
    expect(TotalCount(d) == (int)last && TotalCount(d) != 0, "total count 0 or not the last value truncated");
    for (int n = 0; n < DATAMAX; n++)
        expect(std::isfinite(d[n]) && (n < datasize || d[n] == last), "record not finite or not held at its last value");
    expect(std::isfinite(meanlife) && meanlife >= 0, "mean lifetime negative or not finite");

    // The values are those that the "%f" conversion reads, word by word.
    FILE *f = std::fopen(file.path.c_str(), "r");
    expect(f != nullptr, "record unreadable the second time");
    float hist;
    int count = 0;
    while (std::fscanf(f, "%f", &hist) == 1) {
        expect(count < datasize && hist == d[count], "value differs from what %f reads");
        count++;
    }
    std::fclose(f);
    expect(count == datasize, "%f reads a different number of values");
    return 0;
}
