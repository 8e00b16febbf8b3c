#include "comm/pushrequest.h"

#include "comm/chunked.h"
#include "comm/httphead.h"
#include "util/format.h"

#include <map>

namespace divezor {

namespace {

constexpr std::string_view kNoticeMarker = "GET ";
// "GET " counts when it starts at one of the first 199 positions.
constexpr std::size_t kNoticeWindow = 199;

// The value between the first opening and the first closing tag of an element, in `upper`'s
// positions; empty when the opening tag is missing or comes after the closing one.
std::string_view ElementValue(std::string_view upper, std::string_view text, std::string_view open,
                              std::size_t close)
{
    const std::size_t start = upper.find(open);
    if (start == std::string_view::npos || start + open.size() > close)
        return {};
    return text.substr(start + open.size(), close - start - open.size());
}

// A JSON text value in the controllers' layout:  "KEY": "value",
// The value starts `offset` bytes after the key's opening quote (at `key`) and ends before the
// first quote that a comma directly follows, searched from the key on; empty when there is none.
std::string_view JsonValue(std::string_view upper, std::string_view text, std::size_t key,
                           std::size_t offset)
{
    const std::size_t start = key + offset;
    const std::size_t end = upper.find("\",", key);
    if (end == std::string_view::npos || end <= start)
        return {};
    return text.substr(start, end - start);
}

// True when `body` holds a whole chunked body: chunks, the last chunk "0", optional trailer
// lines and the empty line. False while it is still incomplete or when it cannot be read.
bool ChunkedBodyComplete(std::string_view body)
{
    ChunkWalker walker(body, ChunkRules::Framing);
    while (walker.Next()) {
    }
    // After the last chunk's size line: trailer lines, if any, then the empty line.
    return walker.End() == ChunkEnd::LastChunk &&
           body.find(kHttpEmptyLine, walker.Position() - kHttpLineEnd.size()) !=
               std::string_view::npos;
}

} // namespace

std::string PushReplyHeader(int status)
{
    // The reason phrases of RFC 9110 for the final statuses a test of retries asks for.
    static const std::map<int, const char *> kReasons = {
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {413, "Content Too Large"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    constexpr std::string_view kOk = "200 OK";
    std::string header(kPushReplyHeader);
    const auto reason = kReasons.find(status);
    header.replace(header.find(kOk), kOk.size(),
                   std::to_string(status) + " " + (reason == kReasons.end() ? "" : reason->second));
    return header;
}

bool IsNoticeRequest(std::string_view request)
{
    const std::string_view head = request.substr(0, kNoticeWindow - 1 + kNoticeMarker.size());
    return AsciiFindNoCase(head, kNoticeMarker) != std::string_view::npos;
}

bool IsDeclaredComplete(std::string_view request)
{
    const std::size_t emptyLine = request.find(kHttpEmptyLine);
    if (emptyLine == std::string_view::npos)
        return false;
    const std::string_view header = request.substr(0, emptyLine + kHttpLineEnd.size());
    const std::string_view body = request.substr(emptyLine + kHttpEmptyLine.size());

    if (IsChunked(header))
        return ChunkedBodyComplete(body);
    const auto declared = ContentLength(header);
    return declared && body.size() >= *declared;
}

bool AwaitsContinue(std::string_view request)
{
    const std::size_t emptyLine = request.find(kHttpEmptyLine);
    if (emptyLine == std::string_view::npos || emptyLine + kHttpEmptyLine.size() < request.size())
        return false;
    const auto expect = HeaderField(request.substr(0, emptyLine + kHttpLineEnd.size()), "Expect");
    return expect && AsciiEqualNoCase(*expect, "100-continue");
}

UploadSummary SummaryOf(std::string_view upload)
{
    const std::string upperCopy = AsciiUpper(upload);
    const std::string_view upper = upperCopy;
    constexpr auto npos = std::string_view::npos;
    const auto value = [&](std::string_view name) {
        UploadValue found;
        const std::string closing = "</" + std::string(name) + ">";
        if (const std::size_t close = upper.find(closing); close != npos)
            found.xml =
                PrintableOnly(ElementValue(upper, upload, "<" + std::string(name) + ">", close));
        if (const std::size_t key = upper.find("\"" + std::string(name) + "\":"); key != npos)
            // Past the quoted key, its colon, one blank and the value's opening quote.
            found.json = PrintableOnly(JsonValue(upper, upload, key, name.size() + 5));
        return found;
    };
    return {value("ID"), value("KEY"), value("DEVICENAME")};
}

std::string SummaryText(const UploadSummary &summary)
{
    std::string text;
    if (const auto &id = summary.id.Preferred())
        text = "ID: " + *id;
    for (const auto *form : {&summary.key.xml, &summary.key.json})
        if (*form)
            text += "\tKey: " + **form;
    for (const auto *form : {&summary.device.xml, &summary.device.json})
        if (*form)
            text += "\r\nDevice: " + **form;
    return text;
}

} // namespace divezor
