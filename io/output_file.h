// A file written beside its final name and moved into place only when it is
// complete, so that a failed or interrupted run never leaves a truncated
// file in place of an earlier one.
#pragma once

#include <string>
#include <string_view>

namespace vortamel {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();   // a file not committed is removed

    // Start the file that will be `path`. A symbolic link is written through
    // to the file it names; a device or a pipe (/dev/stdout, say) is written
    // directly. False, with the reason in *why, when it cannot be created.
    bool open(const std::string &path, std::string *why);

    // Append bytes; a failure is reported by commit.
    void write(std::string_view bytes);

    // Complete the file and move it into place, keeping the mode of a file
    // it replaces. False, with the reason in *why, when it could not be
    // written; the earlier file of that name is then kept.
    bool commit(std::string *why);

private:
    int fd_ = -1;
    int error_ = 0;         // errno of the first failed write
    bool replaces_ = false; // an earlier file of that name exists
    std::string path_;      // the name the file will have
    std::string tmp_;       // the file being written; empty when written directly
};

} // namespace vortamel
