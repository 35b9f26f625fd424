#pragma once

#include <cstdio>
#include <cstdlib>

// A property every input must keep; a broken one aborts, which the fuzzer and the replay driver
// both report with the input.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)
