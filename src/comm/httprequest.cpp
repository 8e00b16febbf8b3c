/*
 * Assembles complete HTTP requests as byte strings; nothing is sent here. User, password and host
 * go in exactly as given, so a CR LF inside them would end a line early.
 */
#include "comm/httprequest.h"

#include "comm/httphead.h"
#include "util/lines.h"

#include <QByteArray>

namespace divezor {

Credentials DefaultCredentials()
{
    return {"admin", "pomyx"};
}

Credentials ChooseCredentials(bool useDefault, Credentials typed)
{
    return useDefault ? DefaultCredentials() : std::move(typed);
}

std::string StatusRequestLine(std::string_view user, std::string_view password)
{
    std::string line = "GET /status.xml?a=";
    line.append(user).append(":").append(password).append(" HTTP/1.1");
    return line;
}

std::string StatusProbeRequest(std::string_view user, std::string_view password)
{
    // The first CR LF of this constant ends the request line, the second is the empty line.
    return StatusRequestLine(user, password).append(kHttpEmptyLine);
}

std::string LogCsvRequest(std::string_view host, const Credentials &credentials)
{
    const std::string pair = credentials.user + ":" + credentials.password;
    // The size is passed explicitly, so a zero byte would not cut the pair short; "a:b" becomes
    // "YTpi".
    const QByteArray basic = QByteArray(pair.data(), qsizetype(pair.size())).toBase64();
    std::string request = "GET /logger/log.csv HTTP/1.1";
    request.append(kHttpLineEnd).append("Host: ").append(host).append(kHttpLineEnd);
    request.append("Authorization: Basic ").append(basic.toStdString()).append(kHttpLineEnd);
    // Asks the server to close after replying, which lets the reader see the end of the reply.
    request.append("Connection: close").append(kHttpEmptyLine);
    return request;
}

std::string RequestFromLines(std::string_view text)
{
    std::string request;
    for (const char c : MemoLines(text)) {
        // Only LF is tested, so this relies on MemoLines for the other line ends; "A", LF, "B"
        // becomes "A" CR LF "B" before the closing CR LF CR LF.
        if (c == '\n')
            request.append(kHttpLineEnd);
        else
            request += c;
    }
    return request.append(kHttpEmptyLine);
}

} // namespace divezor
