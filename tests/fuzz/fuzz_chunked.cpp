// libFuzzer target for the chunked decoder: any HTTP message off the network is rewritten
// without reading outside it, and the rewrite never grows.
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
    return 0;
}
