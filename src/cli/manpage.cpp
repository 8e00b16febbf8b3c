// Writes the manual page of `divezor` from the table of its options (a build step).
//   divezor_manpage VERSION OUTPUT
#include "cli/options.h"

#include <fstream>
#include <iostream>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: divezor_manpage VERSION OUTPUT\n";
        return 2;
    }
    std::ofstream page(argv[2], std::ios::binary);
    page << divezor::cli::ManualPage(argv[1]);
    return page.flush() ? 0 : 1;
}
