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

/// True when `bytes` is well-formed UTF-8.
bool IsUtf8(std::string_view bytes);

/// `bytes` as hex digits, two lowercase digits a byte, nothing between them.
std::string HexText(std::string_view bytes);

/// A number as JSON: the shortest text that reads back as the same double, with a point
/// whatever the locale; null for NaN and the infinities, which JSON cannot hold.
std::string JsonNumber(double number);

/// Builds `{"name":value,...}` in the order the members are added.
class JsonObject {
public:
    JsonObject &Add(std::string_view name, std::string_view text);
    JsonObject &Add(std::string_view name, const char *text)
    {
        return Add(name, std::string_view(text));
    }
    JsonObject &Add(std::string_view name, const std::string &text)
    {
        return Add(name, std::string_view(text));
    }
    JsonObject &Add(std::string_view name, std::int64_t number);
    JsonObject &Add(std::string_view name, int number) { return Add(name, std::int64_t(number)); }
    JsonObject &Add(std::string_view name, double number);
    JsonObject &Add(std::string_view name, bool value);
    /// Outside bytes as text, losslessly: a string when they are valid UTF-8; otherwise the
    /// string reads each byte as one Latin-1 character and a second member, `name` + "_hex",
    /// holds the exact bytes as HexText.
    JsonObject &AddBytes(std::string_view name, std::string_view bytes);
    /// Bytes as a HexText string.
    JsonObject &AddHex(std::string_view name, std::string_view bytes);
    /// A member whose value is already JSON (an array, say).
    JsonObject &AddRaw(std::string_view name, std::string_view json);
    /// The object, without a line end.
    std::string Text() const { return body_ + "}"; }

private:
    std::string body_ = "{";
};

/// Builds `[value,...]` from values that are already JSON.
class JsonArray {
public:
    JsonArray &AddRaw(std::string_view json);
    /// The array.
    std::string Text() const { return body_ + "]"; }

private:
    std::string body_ = "[";
};

} // namespace divezor::cli
