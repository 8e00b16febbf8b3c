/*
 * Turns texts, numbers and raw bytes into JSON text. JsonString first asks IsUtf8 about the whole
 * input and then writes it byte by byte; the Add functions bring their value into JSON form and
 * hand it to AddRaw, which writes the comma, the name and the value. Objects and arrays keep the
 * text begun in body_, and Text adds the closing bracket to a copy, so more can be added
 * afterwards.
 */
#include "cli/json.h"

#include <charconv>
#include <cmath>

namespace divezor::cli {

// Well-formed: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool IsUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int more = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // C0 and C1 are left out since they could begin nothing but overlong forms; from C2 on
            // the code is at least 0x80.
            more = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        // For E2 82 alone, i is 0, more is 2 and the size is 2: the sequence is cut off, and the
        // loop below would read past the end.
        if (i + more >= bytes.size())
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // F4 90 80 80 gives 0x110000 and E0 80 80 gives 0; their bytes pass the tests above, so
        // they are refused here.
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

namespace {

void AppendEscaped(std::string &out, unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    if (c < 0x20 || c == 0x7F) {
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    } else {
        out += static_cast<char>(c);
    }
}

} // namespace

std::string JsonString(std::string_view bytes)
{
    // Decided once for the whole text: in C3 A9 FF the bad last byte makes C3 and A9 two Latin-1
    // characters as well, not one letter.
    const bool utf8 = IsUtf8(bytes);
    std::string out = "\"";
    out.reserve(bytes.size() + 2);
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 0x80 && !utf8) {
            // The Latin-1 character c, written in UTF-8.
            out += static_cast<char>(0xC0 | (c >> 6));
            // For E9 the two bytes are C3 and A9.
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            AppendEscaped(out, c);
        }
    }
    return out + "\"";
}

JsonObject &JsonObject::Add(std::string_view name, std::string_view text)
{
    return AddRaw(name, JsonString(text));
}

JsonObject &JsonObject::Add(std::string_view name, std::int64_t number)
{
    return AddRaw(name, std::to_string(number));
}

std::string HexText(std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        text += hex[static_cast<unsigned char>(byte) >> 4];
        text += hex[static_cast<unsigned char>(byte) & 15];
    }
    return text;
}

std::string JsonNumber(double number)
{
    if (!std::isfinite(number))
        return "null";
    // The shortest form of a double takes at most 24 characters, so the conversion fits.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, number);
    return std::string(text, result.ptr);
}

JsonObject &JsonObject::Add(std::string_view name, double number)
{
    return AddRaw(name, JsonNumber(number));
}

JsonObject &JsonObject::AddBytes(std::string_view name, std::string_view bytes)
{
    AddRaw(name, JsonString(bytes));
    if (!IsUtf8(bytes))
        AddHex(std::string(name) + "_hex", bytes);
    return *this;
}

JsonObject &JsonObject::AddHex(std::string_view name, std::string_view bytes)
{
    return AddRaw(name, JsonString(HexText(bytes)));
}

JsonObject &JsonObject::Add(std::string_view name, bool value)
{
    return AddRaw(name, value ? "true" : "false");
}

JsonObject &JsonObject::AddRaw(std::string_view name, std::string_view json)
{
    // A size of 1 is the opening brace alone: the first member gets no comma.
    if (body_.size() > 1)
        body_ += ',';
    body_ += JsonString(name);
    body_ += ':';
    body_ += json;
    return *this;
}

JsonArray &JsonArray::AddRaw(std::string_view json)
{
    if (body_.size() > 1)
        body_ += ',';
    body_ += json;
    return *this;
}

} // namespace divezor::cli
