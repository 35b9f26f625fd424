// Instrument simulator: comes with the link work.
#include <cstdio>

int main()
{
    std::fputs("vesk-sim: not built yet\n", stderr);
    return 1;
}
