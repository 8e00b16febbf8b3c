#include "cli/snmpjson.h"

#include "cli/json.h"
#include "comm/snmplines.h"
#include "comm/snmptext.h"

#include <algorithm>
#include <string_view>

namespace divezor::cli {

namespace {

// A decimal integer as JSON writes it (no leading zero): the codec gives every number type in
// decimal, and a 64-bit counter stays exact as the digits themselves.
bool JsonInteger(std::string_view text)
{
    const std::string_view digits = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
    return !digits.empty() && (digits == "0" || digits[0] != '0') &&
           std::all_of(digits.begin(), digits.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string SnmpBindingJson(const SnmpBinding &binding)
{
    JsonObject object;
    object.AddBytes("oid", binding.oid).Add("type", SnmpTypeName(binding.type));
    if (!IsSnmpNumberType(binding.type))
        object.AddBytes("value", binding.value);
    else
        object.AddRaw("value", JsonInteger(binding.value) ? binding.value : "null");
    return object.AddBytes("text", SnmpValueText(binding)).AddHex("raw", binding.raw).Text();
}

} // namespace divezor::cli
