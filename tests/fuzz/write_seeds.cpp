// Writes the captured net-snmp datagrams as seed files for the fuzz target, one file each.
//   write_seeds FOLDER
#include "peers/snmpd_captures.h"
#include "unit/snmp_captures.h"

#include <cstdio>
#include <fstream>
#include <string>

// Turns the hex text of each capture into raw bytes and writes them to the given folder under the
// name in the table, stopping at the first failure. The exit code is 0 when all are written, 1 on
// a file error and 2 on a wrong argument count.
int main(int argc, char **argv)
{
    using namespace divezor::snmptest;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const struct {
        const char *name;
        const char *hex;
    } seeds[] = {
        {"get_v1", kGetV1.hex},
        {"get_v2c", kGetV2c.hex},
        {"set_v2c", kSetV2c.hex},
        {"trap_v1", kTrapV1.hex},
        {"trap_v2c", kTrapV2c.hex},
        {"inform_v2c", kInformV2c.hex},
        {"get_v3_discovery", kGetV3Discovery.hex},
        {"trap_v3_noauthnopriv", kTrapV3NoAuthNoPriv.hex},
        {"trap_v3_authnopriv", kTrapV3AuthNoPriv.hex},
        {"trap_v3_authpriv", kTrapV3AuthPriv.hex},
        {"trap_v2c_binary_strings", kTrapV2cBinaryStrings.hex},
        {"response_system", kResponseSystem.hex},
        {"response_types", kResponseTypes.hex},
        {"response_set_refused", kResponseSetRefused.hex},
    };
    for (const auto &seed : seeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        // Binary mode keeps a byte such as 0x0A as it is; an existing file of that name is
        // replaced.
        std::ofstream file(path, std::ios::binary);
        file << HexBytes(seed.hex);
        // A failed open shows up here too, because the stream is then already in error.
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
