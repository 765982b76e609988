/*
 * Turns the thread setting's text into a count, or into a refusal message.
 */
#include "readers/threads.h"

#include "core/workers.h"
#include "io/messages.h"
#include "readers/options.h"

namespace vortamel {

std::string DefaultThreads(const char *setting, int *threads)
{
    if (!setting || !*setting) {
        *threads = UsableCores();
        return "";
    }
    long n;
    // The range is checked before narrowing to int; a refusal leaves *threads untouched.
    if (!ParseCount(setting, &n) || n < 1 || n > MOST_THREADS)
        return std::string(THREADS_VARIABLE) + " '" + Shown(setting) + "': not a number of threads (1 to "
               + std::to_string(MOST_THREADS) + ")";
    *threads = (int)n;
    return "";
}

}   // namespace vortamel
