// What the push server reads in a controller's upload and what it answers: pure functions
// over the bytes received, no socket in them.
#pragma once

#include "comm/records.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace divezor {

/// Status line and headers in front of the reply text that answers an upload. The reply has
/// no length header: closing the connection ends it.
inline constexpr std::string_view kPushReplyHeader =
    "HTTP/1.1 200 OK\r\nServer: Zelvor HTTP Server\r\nCache-Control: no-cache, private\r\n"
    "Connection: close\r\n\r\n";

/// kPushReplyHeader with the status line of `status` (a code from 200 to 599) in place of
/// "200 OK": its standard reason phrase, none for a code without one.
std::string PushReplyHeader(int status);

/// The page that answers a browser's GET.
inline constexpr std::string_view kPushNoticePage =
    "HTTP/1.1 200 OK\r\nServer: Zelvor HTTP Server\r\nContent-type: text/html\r\n"
    "Connection: close\r\n\r\n"
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">"
    "<html><head>"
    "<meta content=\"text/html; charset=ISO-8859-1\" http-equiv=\"content-type\">"
    "<title>Notice</title>"
    "<style type=\"text/css\">.vystredene {position:fixed;top:45%;left:30%;width:40%;"
    "font-family:sans-serif;font-size:14pt;color:#412a7c;line-height:1.5em;"
    "text-align: center;}body {background-color:#e0e0e0;}</style>"
    "</head><body><div class=\"vystredene\">"
    "I am not here for your GET!<br>You have to POST data to me!<br>"
    "</div></body></html>\r\n\r\n";

/// The interim answer to a client that waits for leave to send its body.
inline constexpr std::string_view kPushContinue = "HTTP/1.1 100 Continue\r\n\r\n";

/// True when `request` holds its whole header block, the header "Expect: 100-continue" (in
/// any letter case) among it, and not one byte of its body yet: the client waits for
/// kPushContinue before it sends the body.
bool AwaitsContinue(std::string_view request);

/// Requests of this many bytes or more wait longer for their next piece.
inline constexpr std::size_t kPushLongRequest = 200;

/// True when "GET " (in any letter case) first occurs within the first 199 positions of
/// `request`: a browser is asking, and gets the notice page.
bool IsNoticeRequest(std::string_view request);

/// True when `request` holds all that its header block declares: a Content-Length body
/// received in full, or a chunked body through its last chunk ("0") and the empty line that
/// ends it. A request that declares neither, or declares it in a form that cannot be read, is
/// never complete by this rule: only the sender's silence ends it.
bool IsDeclaredComplete(std::string_view request);

/// What a decoded upload names: the controller's ID, key and device name, each as its XML
/// element and as its JSON key (in the controllers' layout, see UploadValue) would give it, the
/// markers found in any letter case and the values taken as they came, with every byte of
/// value 30 or less dropped. An element's value runs from its first opening tag to its first
/// closing tag (empty when the opening tag is missing or comes later); a JSON value starts
/// after the key, its colon, one blank and the opening quote, and ends before the first quote
/// that a comma follows (empty when there is none after its start).
UploadSummary SummaryOf(std::string_view upload);

/// The summary line the push server's log shows, empty when nothing is named:
///   ID: <id>\tKey: <key>\r\nDevice: <name>
/// Each part only when its value is there; a JSON ID replaces an XML one, while a key or device
/// name that both forms give is shown twice, the XML one first.
std::string SummaryText(const UploadSummary &summary);

} // namespace divezor
