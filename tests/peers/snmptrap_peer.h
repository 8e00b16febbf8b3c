// net-snmp's snmptrap (Debian package "snmp") as a peer: sends one trap or inform to
// 127.0.0.1 and a port. Nothing from the machine's own net-snmp setup is read or written.
#pragma once

#include "run_command.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace divezor::testing {

/// What one snmptrap run did.
struct SnmptrapRun {
    int exitCode = -1;  ///< -1 when it could not run or did not end in time
    std::string output; ///< what it wrote to stdout and stderr
};

/// Runs `snmptrap -m '' -r 0 -t 1 <options> 127.0.0.1:<port> <trap>`: no MIB files, no retry,
/// one second for an inform's answer; killed when it has not ended after 10 s.
inline SnmptrapRun RunSnmptrap(const QStringList &options, std::uint16_t port,
                               const QStringList &trap, const std::string &host = "127.0.0.1")
{
    SnmptrapRun run;
    char folder[] = "/tmp/divezor-snmptrap-XXXXXX";
    if (!mkdtemp(folder))
        return run;
    const std::string errors = std::string(folder) + "/stderr";
    std::vector<std::string> words = {"env",
                                      std::string("SNMPCONFPATH=") + folder,
                                      std::string("SNMP_PERSISTENT_DIR=") + folder,
                                      "MIBS=",
                                      "snmptrap",
                                      "-m",
                                      "",
                                      "-r",
                                      "0",
                                      "-t",
                                      "1"};
    for (const QString &option : options)
        words.push_back(option.toStdString());
    words.push_back(host + ":" + std::to_string(port));
    for (const QString &word : trap)
        words.push_back(word.toStdString());
    const CommandResult result = RunCommand(words, 10000, errors.c_str());
    run.exitCode = result.exitCode;
    std::ifstream written(errors);
    run.output = result.output + std::string(std::istreambuf_iterator<char>(written), {});
    std::filesystem::remove_all(folder);
    return run;
}

} // namespace divezor::testing
