// libFuzzer target for the Modbus reply checks and decoders: every display format in every
// byte order, for a reply read as Modbus TCP and as Modbus RTU.
#include "modbus/modbusvalues.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace divezor;
    const std::string_view reply(reinterpret_cast<const char *>(data), size);
    // The function code of the request: the one the reply names, and plain "read registers".
    const int tcpFunction = size > 7 ? data[7] & 0x7F : 3;
    const int rtuFunction = size > 1 ? data[1] & 0x7F : 3;
    for (const int function : {3, tcpFunction, rtuFunction}) {
        for (int format = kFormatInt16; format <= kFormatFilteredString; ++format) {
            for (int order = 1; order <= 4; ++order) {
                const std::string tcp = DecodeTcpReply(reply, function, format, order, ",");
                (void)CheckModbusReply(ModbusTransport::Tcp, reply, tcp);
                const std::string rtu = DecodeRtuReply(reply, function, format, order, ".");
                (void)CheckModbusReply(ModbusTransport::Rtu, reply, rtu);
            }
        }
    }
    return 0;
}
