// "Copy as command": the shell command lines that send the window's current request again,
// with this program's command line and with the standard tool that does the same.
#pragma once

#include "comm/modbuscommand.h"
#include "comm/snmpcommand.h"

#include <string>
#include <string_view>
#include <vector>

namespace divezor {

/// The environment variable that the copied lines read a controller's password from, so
/// that no password is copied; `divezor http --status` reads it too.
inline constexpr const char *kPasswordVariable = "DIVEZOR_PASSWORD";

/// One tool's command line for a request, or why that tool cannot send it as it is.
struct CopiedCommand {
    std::string line; ///< the command for a POSIX shell; empty when the tool cannot send it
    std::string note; ///< what the line cannot do as the window does, or why there is none
};

/// `word` as one word of a POSIX shell: unchanged when it holds only characters that need no
/// quoting, else in single quotes.
std::string ShellWord(std::string_view word);

/// The `divezor modbus` line of a Modbus exchange.
CopiedCommand DivezorModbusCommand(const ModbusJob &job);
/// The mbpoll line of a Modbus read (functions 1 to 4), within what mbpoll can show.
CopiedCommand MbpollCommand(const ModbusJob &job);

/// The `divezor snmp get` or `set` line of an SNMP request.
CopiedCommand DivezorSnmpCommand(const SnmpJob &job);
/// The snmpget or snmpset line of an SNMP request, as far as net-snmp's tools take its types.
CopiedCommand NetSnmpCommand(const SnmpJob &job);

/// A hand-written HTTP request to a controller, and the secret it may carry.
struct HttpCopyJob {
    std::string host;
    std::string port;
    std::string request;  ///< the request edit's text, as typed (lines)
    bool dechunk = false; ///< the reply is shown with its chunked coding decoded
    std::string user;     ///< the credentials in use: where the request holds the password,
    std::string password; ///< the copied line reads it from kPasswordVariable instead
};

/// The `divezor http --request -` line of a hand-written request.
CopiedCommand DivezorHttpCommand(const HttpCopyJob &job);
/// The curl line that sends the same bytes, when curl can (a GET, HEAD or other request
/// without a body, HTTP/1.0 or 1.1, headers of the form "Name: value").
CopiedCommand CurlCommand(const HttpCopyJob &job);

/// The text put on the clipboard: each tool's line, each note as a "# " comment line before
/// it (the note alone where there is no line).
std::string CopiedText(const std::vector<CopiedCommand> &commands);

} // namespace divezor
