/*
 * Walks argv with one shared position that starts on the program's name: next() steps to an
 * option, and value() or count() then moves on to the word after it, so an option's value can be
 * taken only once.
 */
#include "bench/accuracy/arguments.h"

#include <cstdio>
#include <cstdlib>

namespace accuracy {

bool Arguments::next()
{
    if (++at_ >= argc_)
        return false;
    option_ = argv_[at_];
    return true;
}

std::string Arguments::value()
{
    if (at_ + 1 >= argc_)
        refuse(option_ + " takes a value");
    return argv_[++at_];
}

int Arguments::count(int least)
{
    const int v = std::atoi(value().c_str());
    if (v < least)
        refuse(option_ + " takes a number of at least " + std::to_string(least));
    return v;
}

void Arguments::refuse(const std::string &why) const
{
    std::fprintf(stderr, "%s: %s\n", program_, why.c_str());
    std::exit(2);
}

}   // namespace accuracy
