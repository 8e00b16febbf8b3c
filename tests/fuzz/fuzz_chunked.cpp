// libFuzzer target for the chunked decoder and the chunk walk under both rules: any HTTP
// message off the network is rewritten without reading outside it, the rewrite never grows,
// and every chunk a walk gives lies inside the body.
#include "comm/chunked.h"
#include "fuzz_require.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view message(reinterpret_cast<const char *>(data), size);
    const std::string decoded = divezor::DecodeChunked(message);
    Require(decoded.size() <= message.size());
    // The header block always comes through unchanged.
    const std::size_t headerEnd = message.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos)
        Require(decoded == message);
    else
        Require(decoded.compare(0, headerEnd + 4, message.substr(0, headerEnd + 4)) == 0);
    for (const auto rules : {divezor::ChunkRules::Trusting, divezor::ChunkRules::Framing}) {
        divezor::ChunkWalker walker(message, rules);
        std::size_t given = 0;
        while (const auto data = walker.Next()) {
            Require(data->data() >= message.data() &&
                    data->data() + data->size() <= message.data() + message.size());
            given += data->size();
        }
        Require(given <= message.size());
        Require(!walker.Next());
        if (rules == divezor::ChunkRules::Framing)
            Require(walker.Position() <= message.size());
    }
    return 0;
}
