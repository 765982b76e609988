// A file written where no name shows it until it is complete, then given its
// name in one step, so that a failed, interrupted or killed run never leaves a
// truncated file, under its name or any other, in place of an earlier one.
#pragma once

#include <string>
#include <string_view>

namespace vortamel {

// Who chose an output's name. A name the user typed is written as a shell
// redirection writes it: through a symbolic link, into a device or a pipe.
// A name the program made from a record's is never a way into another
// file: a link, a pipe, a device or a folder there is refused, and an
// earlier regular file is replaced by renaming over its name, which
// replaces whatever then holds the name, never what a link there names.
enum class OutputName { Given, Derived };

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();   // a file not committed is removed

    // Start the file that will be `path`. A given name's symbolic link is
    // written through to the file it names, its device or pipe (/dev/stdout,
    // say) directly; a derived name's are refused at once, without opening
    // them. False, with the reason in *why, when it cannot be created.
    bool open(const std::string &path, std::string *why, OutputName name = OutputName::Given);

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
    bool derived_ = false;    // a new file takes the name only while it is free
    bool direct_ = false;     // a device or a pipe, written in place
    std::string path_;        // the name the file will have
    std::string tmp_;         // a name the file has while it is written, if it has one
};

// What a derived output's name holds before it is written, looked at
// without following a link and without opening anything but a regular file,
// so that a pipe there never holds the run up: nothing, a regular file (its
// first and last bytes, up to PEEK_BYTES each: enough for any of this
// program's outputs to tell what wrote it), or a file that no output may
// replace (`refusal`: "it is a symbolic link", "it is a FIFO", ...).
struct FoundFile {
    static constexpr size_t PEEK_BYTES = 8192;
    bool exists = false;
    std::string refusal;
    std::string head, tail;   // empty when the file cannot be read
};
FoundFile LookAt(const std::string &path);

// Remove the files being written when SIGINT, SIGTERM or SIGHUP ends the
// program, which then ends by that signal (status 128 + signal). For
// programs: a library leaves the signals to its caller.
void RemoveUnfinishedFilesOnSignals();

}   // namespace vortamel
