// A benchmark's command line, read option by option: the value or count
// that follows an option, and the refusals, which end the program with
// exit status 2 and a message naming the program and the option.
#pragma once

#include <string>

namespace accuracy {

class Arguments {
public:
    Arguments(const char *program, int argc, char **argv) : program_(program), argc_(argc), argv_(argv) {}

    // To the next option; false when there is none left.
    bool next();
    const std::string &option() const { return option_; }

    // The text after the option ("OPTION takes a value" when there is none).
    std::string value();
    // A whole number of at least `least` after the option.
    int count(int least);

    // "PROGRAM: WHY" on standard error, exit status 2.
    [[noreturn]] void refuse(const std::string &why) const;
    // The option is none of the program's.
    [[noreturn]] void unknown() const { refuse("unknown argument '" + option_ + "'"); }

private:
    const char *program_;
    int argc_;
    char **argv_;
    int at_ = 0;
    std::string option_;
};

}   // namespace accuracy
