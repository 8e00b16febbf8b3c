/*
 * Ends the process through quick_exit, flushing C streams first because quick_exit need not.
 */
#include "comm/processend.h"

#include <cstdio>
#include <cstdlib>

namespace divezor {

void EndProcess(int code)
{
    std::fflush(nullptr);
    std::quick_exit(code);
}

} // namespace divezor
