// The requests the program sends to a controller over HTTP, and the credentials they carry.
#pragma once

#include <string>
#include <string_view>

namespace divezor {

/// A user name and its password, as typed: sent exactly so, nothing encoded.
struct Credentials {
    std::string user;
    std::string password;
};

/// The default credential pair: the Discovery tab's fields start with it, the command line
/// uses it when nothing else is given, and Settings, "Open WEB page with default creditials"
/// puts it in place of the typed pair.
Credentials DefaultCredentials();

/// The pair a request uses: the default pair when `useDefault`, otherwise `typed`.
Credentials ChooseCredentials(bool useDefault, Credentials typed);

/// "GET /status.xml?a=" user ":" password " HTTP/1.1": the status request without its line
/// end, as the request edit starts.
std::string StatusRequestLine(std::string_view user, std::string_view password);

/// The status request as sent: its line and the empty line, no header at all.
std::string StatusProbeRequest(std::string_view user, std::string_view password);

/// The request for the controller's log file with basic authentication: the request line,
/// "Host: " `host`, "Authorization: Basic " and the Base64 of user ":" password,
/// "Connection: close", each ended by CR LF, then the empty line.
std::string LogCsvRequest(std::string_view host, const Credentials &credentials);

/// The request that the lines of `text` make: each line end (CR LF, a lone CR or LF) sent as
/// CR LF, then CR LF CR LF to end the request. Nothing else is added or checked.
std::string RequestFromLines(std::string_view text);

} // namespace divezor
