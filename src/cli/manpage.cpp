// Writes the manual page of `divezor`, and its bash completion, from the table of its
// options (a build step).
//   divezor_manpage VERSION DATE MANPAGE [COMPLETION]
#include "cli/completion.h"
#include "cli/options.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {

bool Write(const char *path, const std::string &text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file.flush());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: divezor_manpage VERSION DATE MANPAGE [COMPLETION]\n";
        return 2;
    }
    if (!Write(argv[3], divezor::cli::ManualPage(argv[1], argv[2])))
        return 1;
    return argc == 5 && !Write(argv[4], divezor::cli::BashCompletion()) ? 1 : 0;
}
