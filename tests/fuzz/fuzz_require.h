// A rule that every input must keep: a broken one is a crash, so libFuzzer keeps the input.
#pragma once

#include <cstdlib>

inline void Require(bool rule)
{
    if (!rule)
        std::abort();
}
