// One JSON object per record, for --json. Texts from devices are outside input: any byte may
// come, and each one is escaped or encoded so that the line stays one valid JSON object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace divezor::cli {

/// `bytes` as a JSON string literal, quotes included. Valid UTF-8 stays as it is; other
/// bytes are read one Latin-1 character each (as the window shows them). Quote, backslash,
/// every control character and DEL are escaped, so the literal never holds a line break.
std::string JsonString(std::string_view bytes);

/// Builds `{"name":value,...}` in the order the members are added.
class JsonObject {
public:
    JsonObject &Add(std::string_view name, std::string_view text);
    JsonObject &Add(std::string_view name, const char *text) { return Add(name, std::string_view(text)); }
    JsonObject &Add(std::string_view name, std::int64_t number);
    JsonObject &Add(std::string_view name, bool value);
    /// A member whose value is already JSON (an array, say).
    JsonObject &AddRaw(std::string_view name, std::string_view json);
    /// The object, without a line end.
    std::string Text() const { return body_ + "}"; }

private:
    std::string body_ = "{";
};

} // namespace divezor::cli
