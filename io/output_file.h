// A file written where no name shows it until it is complete, then given its
// name in one step, so that a failed, interrupted or killed run never leaves a
// truncated file, under its name or any other, in place of an earlier one.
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

    // Complete the file and give it its name, keeping the mode of a file it
    // replaces. False, with the reason in *why, when it could not be
    // written; the earlier file of that name is then kept.
    bool commit(std::string *why);

private:
    int name_unnamed();

    int fd_ = -1;
    int error_ = 0;           // errno of the first failed write
    bool replaces_ = false;   // an earlier file of that name exists
    bool direct_ = false;     // a device or a pipe, written in place
    std::string path_;        // the name the file will have
    std::string tmp_;         // a name the file has while it is written, if it has one
};

// Remove the files being written when SIGINT, SIGTERM or SIGHUP ends the
// program, which then ends by that signal (status 128 + signal). For
// programs: a library leaves the signals to its caller.
void RemoveUnfinishedFilesOnSignals();

}   // namespace vortamel
