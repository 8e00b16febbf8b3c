// libFuzzer target for the discovery answers and the model and firmware probe's reply reader.
#include "comm/discovery.h"
#include "comm/discoveryprobe.h"
#include "comm/discoveryreply.h"
#include "fuzz_require.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Hands one input to each reader as if it were a whole datagram and checks properties of the
// results, not exact values, since the bytes are arbitrary. A broken property aborts through
// Require.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view datagram(reinterpret_cast<const char *>(data), size);

    const divezor::DiscoveryReply reply = divezor::ParseDiscoveryReply(datagram);
    for (const std::string *field : {&reply.hostName, &reply.serial, &reply.address}) {
        Require(field->find(' ') == std::string::npos);
        Require(field->find('\r') == std::string::npos);
    }
    Require(reply.hostName.find('\n') == std::string::npos);
    Require(reply.serial.find('\n') == std::string::npos);
    Require(divezor::DiscoveryReplySerial(datagram) == reply.serial);

    // The same answer twice in one run names one controller.
    divezor::SeenSerials seen;
    const auto first = divezor::TakeDiscoveryDatagram(datagram, seen);
    const auto second = divezor::TakeDiscoveryDatagram(datagram, seen);
    // Both calls share seen, so a serial taken by the first must make the second return nothing.
    // Serials under 17 characters are left out of this rule, and so is an input that gave nothing
    // the first time.
    if (first && first->serial.size() >= 17)
        Require(!second);

    const divezor::ModelFirmware values = divezor::ParseModelFirmware(datagram);
    for (const std::string *value : {&values.model, &values.firmware}) {
        Require(value->size() <= 40);
        Require(value->find('<') == std::string::npos);
    }
    return 0;
}
