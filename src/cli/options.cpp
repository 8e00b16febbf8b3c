/*
 * Holds the table of subcommands and common options and what is derived from it: the parser, the
 * help texts and the manual page. ParseCommandLine finds the command in the table, lets WordReader
 * sort the remaining words into options and positionals, and returns an Invocation whose values
 * are still plain text. Number and SecondsMs convert and check a value when they are called, so a
 * range mistake shows then and not while parsing. Both kinds of mistake are thrown as UsageError.
 * ProgramHelp, CommandHelp and ManualPage walk the same table, so an option added there is parsed
 * and described at once.
 */
#include "cli/options.h"

#include "comm/snmpcommand.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace divezor::cli {

namespace {

// The bindings of an SNMP message, as snmp and traps print them with --json.
constexpr const char *kBindingsKeyHelp =
    "The variable bindings in message order, each an object: oid (dotted decimal); type (its "
    "name: INTEGER, OCTSTR, OBJID, IPADDR, COUNTER, GAUGE, TIMETICKS, OPAQUE, COUNTER64, BOOL, "
    "ENUM, NULL, SEQ, SETOF, or UKNOWN and the tag); value (a number for BOOL, INTEGER, ENUM, "
    "COUNTER, GAUGE, TIMETICKS and COUNTER64, null when the datagram cuts such a number short; "
    "otherwise a string: an address or OID dotted, a string's bytes, with value_hex when they "
    "are not UTF-8); text (the value as the text output shows it); raw (hex: the value's "
    "content octets as they came).";

// Options that every subcommand takes, listed after its own.
const std::vector<OptionSpec> kCommonOptions = {
    {"json", nullptr, "Print one JSON object per record instead of text lines."},
    {"debug", nullptr,
     "Also print the debug lines (the window's \"Log Debug messages\") to standard error."},
    {"help", nullptr, "Print this help and end.", 'h'},
    {"version", nullptr, "Print the program's name and version and end.", 'V'},
};

// Goes into the program's help, each command's help and the manual page. It must stay plain words
// with blanks between them: Wrapped breaks lines at blanks alone, and Roff adds the escapes for
// the manual page. The shell's 130 and 143 are 128 plus the signal numbers 2 (SIGINT) and 15
// (SIGTERM). Nothing ties the other numbers to kExitFailed and kExitUsage; a change there must be
// repeated here.
const char *const kExitStatusText =
    "0 when the request got its answer, 1 when the device failed or did not answer, a listener "
    "could not start, or standard output could not be written (a full disk, a closed pipe), "
    "with the error text on standard error, 2 for a mistake in the command line. A run "
    "interrupted by SIGINT or SIGTERM ends by that signal (a shell shows 130 or 143).";

// Describes what main.cpp does: the signal handler given to StopSignals calls ConsoleTarget::Stop,
// which cancels the waits, Run returns once the command has ended, and main calls DieBySignal
// after FinishOutput has flushed what was printed. A change to that order touches this text too.
const char *const kSignalText =
    "SIGINT (Ctrl+C) and SIGTERM end whatever the program waits for at once (an exchange, a "
    "connect, a listener, a repeat's pause), as if its time limit had passed; every socket is "
    "closed, and the program then ends by that signal, so that a shell loop stops too. A second "
    "SIGINT or SIGTERM ends it at once. A host name that is slow to resolve still holds it "
    "that long. Other signals keep their default actions.";

const char *const kEnvironmentText =
    "DIVEZOR_PASSWORD: the password that `http --status` and `discover --probe` send with "
    "--user (\"pomyx\" when unset). It is read from the environment, not from the command line, "
    "so that other users of the machine never see it in the process list.";

// Command lines of everyday use, for the manual page.
const std::pair<const char *, const char *> kExamples[] = {
    {"divezor discover --probe", "List the controllers on the LAN with their models and firmware:"},
    {"DIVEZOR_PASSWORD=secret divezor http 192.168.1.20 --status > status.xml",
     "Save a controller's status.xml, with the password taken from the environment:"},
    {"divezor modbus tcp 192.168.1.20 --register 1000 --count 4 --format float32 --order CDAB",
     "Read two 32-bit floats from holding registers 1000 to 1003 in little-mid byte order:"},
    {"divezor snmp system 192.168.1.20", "Show an agent's seven system values:"},
    {"divezor snmp walk 192.168.1.20 1.3.6.1.2.1.2.2 > interfaces.txt",
     "Keep every object of an agent's interface table in a file, one line each:"},
    {"divezor snmp get 192.168.1.20 --oid 1.3.6.1.2.1.1.3.0 --repeat 10 --json",
     "Read an agent's uptime every ten seconds until Ctrl+C, one JSON object per reading:"},
    {"divezor traps --port 1162 --json >> traps.jsonl",
     "Keep every trap that comes to port 1162 in a file, one JSON object per trap:"},
    {"divezor push --port 8080 --count 1 --body",
     "Wait for one push upload on port 8080 and print it whole:"},
};

// The help of snmp --type and --community: the Set's value types and the default
// communities as the core has them.
const char *SnmpTypeHelp()
{
    // Static, because the caller gets a pointer into the string: a plain local string would be
    // gone when the function returns, and the help would read freed memory. SnmpCommunityHelp
    // keeps its text the same way.
    static const std::string help =
        "Value type of a set: one of " + SnmpSetTypeNames() + "; INTEGER by default.";
    return help.c_str();
}

const char *SnmpCommunityHelp()
{
    static const std::string help = std::string("Community: \"") + kSnmpReadCommunity +
                                    "\" for get and system, \"" + kSnmpWriteCommunity +
                                    "\" for set by default.";
    return help.c_str();
}

// An entry gives, in this order, the name, the required positionals, the synopsis, the one-line
// summary, the description, the options, the JSON keys and, where needed, whether more positionals
// may follow. An option gives its long name, its argument's name, its help, its letter and whether
// its value may be left out. A null argument name makes it a flag that refuses a value; a letter
// of 0 leaves it with the long form alone.
std::vector<CommandSpec> MakeCommands()
{
    // The order here is the order in the help and the manual page. A new name needs an entry in
    // kRunners of main.cpp as well, since main looks the runner up with at(), which throws for an
    // unknown name. Number and SecondsMs check against the bounds their caller passes, not against
    // the ranges told in these texts, so the two have to be changed together. Letters may differ
    // between commands (-t is --type in modbus, --timeout in snmp), but h or V would hide --help
    // or --version.
    return {
        {"discover",
         {},
         "[--broadcast ADDR] [--no-bind-all | --interface NAME] [--wait SECONDS] "
         "[--probe [--user NAME]]",
         "find the controllers on the LAN segment",
         "Sends the discovery query by UDP broadcast to port 30303 from every local IPv4 address "
         "and prints one line per controller as it answers: number, host name, MAC and address, "
         "separated by tabs; with --probe also model and firmware, read from the controller's "
         "status.xml. Ends when the search is over; the exit status is 1 when no controller "
         "answered.",
         {
             {"broadcast", "ADDR",
              "Where the query goes (255.255.255.255 by default); with more "
              "network interfaces, use e.g. 192.168.1.255."},
             {"no-bind-all", nullptr,
              "Search once from the any-address instead of once from "
              "each local address."},
             {"interface", "NAME",
              "Search only from the IPv4 addresses of the network interface NAME (e.g. eth0)."},
             {"wait", "SECONDS",
              "End the search from an address after this long without a controller new to "
              "the run (0.1 to 3600, fractions allowed; 1 by default)."},
             {"probe", nullptr, "Ask each controller found for its model and firmware."},
             {"user", "NAME",
              "User name of the probe (admin by default); the password comes "
              "from DIVEZOR_PASSWORD."},
         },
         {
             {"number", "number",
              "The controller's place in the order found, from 1, as the "
              "table numbers its rows."},
             {"hostname", "string",
              "Its host name, blanks removed. A text that is not UTF-8 is "
              "read one Latin-1 character a byte, and hostname_hex follows."},
             {"hostname_hex", "hex", "Only when the host name is not UTF-8: its exact bytes."},
             {"mac", "string",
              "Its serial number or MAC, with \":\" for \"-\" and \".\" "
              "(mac_hex follows when it is not UTF-8)."},
             {"mac_hex", "hex", "Only when the MAC is not UTF-8: its exact bytes."},
             {"address", "string",
              "The address the controller names, usually the URL of its "
              "status.xml (address_hex follows when it is not UTF-8)."},
             {"address_hex", "hex", "Only when the address is not UTF-8: its exact bytes."},
             {"sender", "string", "The IPv4 address the answer came from."},
             {"model", "string",
              "With --probe: the model read from status.xml; \"?\" when the "
              "credentials were refused, empty when there was no reply "
              "(model_hex follows when it is not UTF-8)."},
             {"model_hex", "hex",
              "With --probe, only when the model is not UTF-8: its exact "
              "bytes."},
             {"firmware", "string",
              "With --probe: the firmware version, as the model is read "
              "(firmware_hex follows when it is not UTF-8)."},
             {"firmware_hex", "hex",
              "With --probe, only when the firmware is not UTF-8: its "
              "exact bytes."},
         }},
        {"http",
         {"ADDR:PORT"},
         "ADDR[:PORT][/PATH] | http://ADDR[:PORT][/PATH] [--status [--user NAME] | --request "
         "FILE|-] [--dechunk] [--fail] [--max-time SECONDS] [--output FILE] [--silent]",
         "send one HTTP request and print the raw reply",
         "Sends one request to the controller at ADDR:PORT (port 80 when none is given; an IPv6 "
         "address in brackets) and writes the raw reply to standard output, byte for byte, zero "
         "bytes included; the notes and the reply's size go to standard error. The reply ends "
         "when the controller falls silent for half a second or closes. Without a path, "
         "--status or --request it asks for status.xml, as --status does; a path (from a URL "
         "such as http://ADDR/path.cgi, or after ADDR:PORT) is asked for with a GET of that "
         "path and no header, as the status request has none. This tool speaks plain HTTP, "
         "as the controllers do: an https:// URL is refused. Exit status 22, as curl -f "
         "gives, for a reply status of 400 or more with --fail; 1 when --max-time ran out.",
         {
             {"status", nullptr,
              "Ask for status.xml with the credentials (--user and "
              "DIVEZOR_PASSWORD)."},
             {"request", "FILE|-",
              "Send the request written in FILE (- for standard input): its "
              "lines are sent with CR LF line ends, followed by the empty "
              "line that ends the request. The file holds the request line, so a "
              "URL with a path is refused with it."},
             {"dechunk", nullptr, "Decode a reply in chunked transfer coding before writing it."},
             {"user", "NAME", "User name for --status (admin by default)."},
             {"fail", nullptr,
              "When the reply's status is 400 or more, write nothing of it, say so on "
              "standard error and end with status 22 (as curl -f does).",
              'f'},
             {"max-time", "SECONDS",
              "End the whole exchange after this long (fractions allowed, 0.001 to "
              "86400), connect included: \"Operation timed out after N milliseconds with M "
              "bytes received\" on standard error, nothing of the reply written, status 1.",
              'm'},
             {"output", "FILE",
              "Write the reply (or the JSON object) to FILE instead of standard output; the "
              "file is created or emptied before the request goes out.",
              'o'},
             {"silent", nullptr,
              "No notes on standard error (what is sent, the size); why an exchange failed "
              "is still written there.",
              's'},
         },
         {
             {"address", "string",
              "The host the request went to, without scheme, port or "
              "path."},
             {"port", "number", "The TCP port it went to."},
             {"size", "number", "How many bytes the reply had as received, before --dechunk."},
             {"reply", "string",
              "The reply as written without --json (decoded with --dechunk). "
              "A reply that is not UTF-8 is read one Latin-1 character a "
              "byte, and reply_hex follows."},
             {"reply_hex", "hex", "Only when the reply is not UTF-8: its exact bytes."},
             {"cut", "string or null",
              "Null when the reply ended by itself; otherwise the note "
              "that tells at which limit (size or time) it was cut."},
             {"status", "number or null",
              "The status code of the reply's status line (\"HTTP/1.1 404 ...\" gives 404); "
              "null when the reply does not begin with one."},
         }},
        {"push",
         {},
         "[--port N] [--bind ADDRESS] [--reply TEXT] [--status CODE] [--count N] [--body]",
         "receive the controllers' push uploads",
         "Listens on all IPv4 interfaces (or the --bind address) and serves the controllers' "
         "periodic HTTP uploads until interrupted (or --count uploads), answering each with "
         "\"200 OK\" (or --status) and the reply text. Per upload it prints "
         "one line: time, peer, size in bytes and the summary (ID, key, device), separated by "
         "tabs. A connection that brings nothing is noted on standard error with its read "
         "error.",
         {
             {"port", "N",
              "TCP port to listen on (1080 by default; below 1024 needs a privilege)."},
             {"bind", "ADDRESS",
              "Listen only on this local IPv4 address (every interface by default)."},
             {"reply", "TEXT", "The text that answers each upload (\"set FIN\" by default)."},
             {"status", "CODE",
              "Answer each upload with this HTTP status, 200 to 599, instead of 200 (to test "
              "a controller's retries); the reply text follows as with 200."},
             {"count", "N",
              "End after N uploads answered with the reply (a browser's visit does not "
              "count)."},
             {"body", nullptr, "Also print each decoded upload after its line."},
         },
         {
             {"time", "string", "When the connection came, local time as yyyymmdd-hhnnss.zzz."},
             {"peer", "string", "The sender's IPv4 address."},
             {"port", "number", "The sender's TCP port."},
             {"size", "number",
              "Bytes of the upload with a chunked body decoded (the size "
              "the text line shows)."},
             {"received", "number", "Bytes as they came, chunked coding included."},
             {"id", "string|null",
              "The controller's ID from its <ID> element or \"ID\" key "
              "(the JSON key's when both are there), control bytes "
              "dropped; null when the upload names none."},
             {"key", "string|null", "The controller's key, found as the ID is."},
             {"device", "string|null",
              "The controller's device name (<DeviceName>, "
              "\"DeviceName\"), found as the ID is."},
             {"answer", "string",
              "\"reply\" for an upload answered with \"200 OK\" and the "
              "reply text, \"notice\" for a browser's GET answered with the "
              "notice page."},
             {"status", "number", "The HTTP status that answered it (200 for the notice page)."},
             {"reply", "string|null",
              "The reply text sent after the status line and headers; null "
              "with the notice page."},
             {"cut", "boolean",
              "True when the upload met the connection's size or time limit and was "
              "answered with what had come."},
             {"uploads", "number",
              "Uploads from this controller so far, this one included. A controller is "
              "known by its ID, else by its address (a connection without an ID counts for "
              "the controller last seen at that address); a browser's visit counts for none "
              "and carries 0 here, null intervals and no failures."},
             {"interval", "number|null",
              "Seconds since the controller's previous upload; null for its first."},
             {"interval_mean", "number|null",
              "The mean of the controller's intervals in seconds; null for its first upload."},
             {"read_errors", "number",
              "Connections from the controller that brought nothing (each noted on standard "
              "error), so far."},
             {"cut_uploads", "number", "The controller's uploads that were cut, so far."},
             {"body", "string", "(--body) The decoded upload: headers, empty line and body."},
             {"<name>_hex", "hex",
              "Beside any text member above that is not valid UTF-8: its "
              "exact bytes (the text then reads each byte as Latin-1)."},
         }},
        {"modbus",
         {"tcp|rtu", "HOST[:PORT]|DEVICE"},
         "tcp HOST[:PORT] | rtu DEVICE [-b N -d N --parity P -s S] [-a N] [--function N | -t "
         "TYPE] [-r N[-LAST]] [-c N] [--write V,V...] [--format F] [--order O] [-o SECONDS] "
         "[--raw] [--matrix] [--expect VALUE] [--repeat SECONDS | -l MS | -1]",
         "send one Modbus request and print the values",
         "Sends one Modbus request over TCP (port 502 by default) or over the serial line DEVICE "
         "and prints the reply's values in the chosen format, as \"Recv < { values }\"; with "
         "--write, writes registers (function 16) and prints \"Written N registers from R\" "
         "once the device confirms. A failed or missing reply prints its error text to standard "
         "error, a failed connect its target and reason. With --json, one object per exchange. "
         "The letters are mbpoll's where they mean the same: -a, -c, -t, -o (its timeout), -1, "
         "-l (in milliseconds, as mbpoll takes it), -b, -d, -s; but -r is the register as the "
         "request carries it, counted from 0 (mbpoll counts from 1 unless given -0), and one "
         "request is the default, as mbpoll's -1 asks.",
         {
             {"unit", "N", "Unit identifier (TCP) or slave address (RTU), 0 to 255; 1 by default.",
              'a'},
             {"function", "N", "Function code, 0 to 255; 3 by default."},
             {"type", "TYPE",
              "mbpoll's data type, instead of --function and --format: 0 coils (function 1), 1 "
              "discrete inputs (2), 3 input registers (4), 4 holding registers (3); 3 and 4 "
              "also with :hex, :int (int32) or :float (float32).",
              't'},
             {"register", "N[-LAST]",
              "Start register as the request carries it, 0 to 65535; 1000 by default. "
              "FIRST-LAST (or FIRST:LAST) gives the start and the count of a range.",
              'r'},
             {"count", "N", "Quantity, or the value to write, 0 to 65535; 8 by default.", 'c'},
             {"write", "V,V...",
              "Write these registers from the start register with function 16 (Write Multiple "
              "Registers): 1 to 123 values, each 0 to 65535 or -32768 to -1."},
             {"format", "F",
              "int16, int32, float32, binary, string, hex or filtered; int16 by "
              "default."},
             {"order", "O",
              "Byte order of the values: ABCD (big endian), DCBA (little endian), "
              "BADC (big-mid) or CDAB (little-mid); ABCD by default."},
             {"timeout", "SECONDS",
              "How long to wait for the connection and then for the reply, fractions allowed "
              "(0.001 to 600); by default 3 for the connection and 1 for the reply over TCP, "
              "0.1 for the reply over a serial line.",
              'o'},
             {"baud", "N", "Serial speed (RTU); 19200 by default.", 'b'},
             {"data", "N", "Data bits (RTU), 5 to 8; 8 by default.", 'd'},
             {"parity", "P", "Parity (RTU): N, O, E, M or S; E by default."},
             {"stop", "S", "Stop bits (RTU): 1, 1.5 or 2; 1 by default.", 's'},
             {"raw", nullptr, "Also print the request and reply frames in hex."},
             {"matrix", nullptr,
              "Also print the reply read in every value kind (int16, uint16, int32, uint32, "
              "float32, int64, uint64, float64, then binary, string, hex, filtered) and every "
              "byte arrangement: ABCD (big-endian), DCBA (little-endian), BADC (bytes swapped "
              "in each register), CDAB (registers swapped), ABDC (what --order BADC reads), "
              "for 64-bit values the same four over four registers. One line per reading: "
              "the kind and arrangement, every whole value of the reply, and the --format "
              "and --order that give the same reading, if any (\"current\" for the ones "
              "given)."},
             {"expect", "VALUE",
              "Print the matrix and then \"Matches VALUE: \" with the readings that hold "
              "VALUE (or \"none\"): a real within a relative 1e-4, a whole number exactly, a "
              "text equal after trimming blanks."},
             {"repeat", "SECONDS",
              "Send the request again this long after each exchange ends, "
              "until interrupted (0.2 to 86400)."},
             {"poll-rate", "MS",
              "As --repeat, in milliseconds as mbpoll's -l takes them (200 to 86400000).", 'l'},
             {"once", nullptr, "Send one request and end: the default, as mbpoll's -1.", '1'},
         },
         {
             {"time", "string", "When the exchange began, local time as yyyymmdd-hhnnss.zzz."},
             {"transport", "string", "tcp or rtu."},
             {"target", "string", "HOST:PORT for tcp, the serial device for rtu."},
             {"unit", "number", "The unit identifier or slave address sent."},
             {"function", "number", "The function code sent."},
             {"register", "number", "The start register sent."},
             {"count", "number", "The quantity or value sent (with --write, how many registers)."},
             {"written", "array",
              "With --write, the registers sent, each 0 to 65535; null otherwise."},
             {"format", "string", "The format, as --format names it."},
             {"order", "string", "The byte order, as --order names it."},
             {"sent", "boolean",
              "The request went out: false when the serial port could not be "
              "opened or refused a setting, or the TCP connect failed."},
             {"ok", "boolean", "A reply came that is no exception and decoded."},
             {"error", "string",
              "What a failed exchange prints to standard error (\"No Data\", "
              "the exception reply and its text, the serial port's error); "
              "empty when ok."},
             {"exception", "number", "The exception code of an exception reply; null otherwise."},
             {"values", "array",
              "The values as numbers: each register value for int16, int32 "
              "and float32 (float32 trimmed to five decimals, null for an "
              "infinity), each data byte (0 to 255) for binary and hex; empty "
              "for string and filtered, and when the reply holds no values."},
             {"text", "string",
              "The values as the text output shows them within \"{ }\", or "
              "what went wrong; bytes that are not UTF-8 read as Latin-1, with "
              "text_hex then holding them exactly."},
             {"data", "hex", "The reply's data part, which the values come from."},
             {"crc_mismatch", "boolean",
              "rtu: the reply carries another CRC than its bytes give "
              "(the values are decoded all the same)."},
             {"link_error", "string",
              "Why the serial port or the TCP connect failed; empty "
              "otherwise."},
             {"request", "hex", "The request frame, CRC included for rtu."},
             {"reply", "hex", "Every byte that came back."},
             {"matrix", "array",
              "(--matrix, --expect) Every reading of the data part, one object each: cell "
              "(\"int32 CDAB\"), kind, arrangement (null for binary, string, hex and "
              "filtered), text, values (whole numbers exact, reals unrounded), format and "
              "orders (the --format and --order words that give the same reading; null and "
              "empty when none does), current, match. Empty when the exchange failed."},
             {"expect", "string",
              "(--matrix, --expect) The value of --expect; null without it."},
         }},
        {"snmp",
         {"get|set|system|walk", "HOST[:PORT]"},
         "get|set|system|walk HOST[:PORT] [OID...] [-c TEXT] [-v 1|2c] [--type TYPE --value TEXT] "
         "[-t SECONDS] [-r N] [--max-repetitions N] [--log-form] [--repeat SECONDS]",
         "SNMP Get, Set, the system values or a walk of an agent",
         "Sends one SNMPv2c (or SNMPv1) request to the agent (port 161 by default): a Get of "
         "the objects named after HOST[:PORT] (or by --oid), one binding each; a Set of one "
         "object; or a Get of the seven system values (system). Prints one line per binding as "
         "snmpget -On does, e.g. \".1.3.6.1.2.1.1.5.0 = STRING: \"name\"\"; with --log-form "
         "as the window's log does. When no reply comes, it prints \"Timeout: No Response from "
         "HOST[:PORT].\" to standard error, as snmpget does; an agent's refusal prints the "
         "window's request and error lines. The letters are snmpget's: -c, -v, -t, -r. With "
         "--json, one object per exchange. walk reads every object under one OID (1.3.6.1.2.1 "
         "by default; 1 for the whole agent) with GetBulk requests (GetNext in SNMPv1, or when "
         "the agent refuses GetBulk) and prints them as snmpwalk -On does, as they come: a "
         "leaf's own value when nothing lies under it, \"Error: OID not increasing: ...\" and "
         "exit status 1 when the agent names an object that does not follow the one before; "
         "with --json one object per object, its keys those of a binding below.",
         {
             {"community", "TEXT", SnmpCommunityHelp(), 'c'},
             {"oid", "OID",
              "The object, dotted decimal, when none follows HOST[:PORT]; "
              "1.3.6.1.4.1.38783.5.1.1.0 by default."},
             {"snmp-version", "1|2c", "The SNMP version of the request; 2c by default.", 'v'},
             {"type", "TYPE", SnmpTypeHelp()},
             {"value", "TEXT", "The value of a set; 1 by default."},
             {"timeout", "SECONDS",
              "How long to wait for the answer to each request, fractions allowed (0.001 to "
              "600); 5 by default.",
              't'},
             {"retries", "N",
              "Send the request again after each time-out, up to N more times (0 to 100); 0 by "
              "default.",
              'r'},
             {"max-repetitions", "N",
              "(walk only) The objects each GetBulk request asks for (1 to 1000); 25 by "
              "default."},
             {"log-form", nullptr,
              "Print each binding as the window's log does: \"Response MIB n: TYPE<tab>value\" "
              "(a walk's with the OID and a tab before the value)."},
             {"repeat", "SECONDS",
              "(get only) Send the Get again this long after each exchange "
              "ends, until interrupted (0.2 to 86400)."},
         },
         {
             {"time", "string", "When the request went out, local time as yyyymmdd-hhnnss.zzz."},
             {"action", "string", "get or set (system is a get of seven objects)."},
             {"address", "string", "The agent's host name or address, as given."},
             {"port", "number", "The agent's UDP port."},
             {"community", "string", "The community sent."},
             {"oid", "string", "The first object asked for, dotted decimal."},
             {"oids", "array", "Every object asked for, in request order, dotted decimal."},
             {"set_type", "string", "The value type of a set; null for a get."},
             {"set_value", "string", "The value of a set as given; null for a get."},
             {"source", "string",
              "Where the reply came from; \"0.0.0.0\" when none came, empty "
              "when the request could not be sent."},
             {"answered", "boolean", "A reply came and decoded."},
             {"ok", "boolean", "Answered, and the agent did not refuse (error status 0)."},
             {"error_status", "number", "The reply's error status (0 when none came)."},
             {"error_index", "number", "The reply's error index."},
             {"error", "string",
              "Empty when ok; else the name of the agent's error status "
              "(e.g. notWritable), \"no reply\", \"undecodable reply\" or "
              "\"not sent\"."},
             {"attempts", "number",
              "How many times the request went out (1 plus the retries used)."},
             {"bindings", "array", kBindingsKeyHelp},
             {"request", "hex", "The request datagram."},
             {"reply", "hex", "The reply datagram; empty when none came."},
         },
         true},
        {"traps",
         {},
         "[--port N] [--bind ADDRESS] [--community TEXT] [--stats[=SECONDS]] "
         "[--answer-informs] [--log FILE [--log-format text|json] [--log-size BYTES] "
         "[--log-keep N]]",
         "receive and decode SNMP traps",
         "Listens for SNMP v1, v2c and v3 traps on all IPv4 interfaces (or the --bind address) "
         "until interrupted and "
         "prints one block per trap as the trap log shows it: a header line with the time, "
         "version, source and length (an inform adds its request id, and a retry says so), for "
         "an SNMPv1 trap its enterprise, agent, generic and specific trap, the community or the "
         "SNMPv3 names, then one line per binding (at most 500, then \"... N more "
         "bindings\"); an empty line before each block.",
         {
             {"port", "N", "UDP port to listen on (162 by default; below 1024 needs a privilege)."},
             {"bind", "ADDRESS",
              "Listen only on this local IPv4 address (every interface by default)."},
             {"community", "TEXT",
              "Show only the SNMPv1 and SNMPv2c traps that carry this community; the others, "
              "SNMPv3 traps and datagrams that do not decode are not shown."},
             {"stats", "SECONDS",
              "Print the listener's counters as it stops, and with a value also every SECONDS "
              "(1 to 86400) while they change: datagrams, traps, informs, what did not decode "
              "by reason, the datagrams the system dropped, the rate and the senders. With "
              "--json an object with \"type\": \"stats\".",
              0, true},
             {"answer-informs", nullptr,
              "Acknowledge each SNMPv1 or SNMPv2c inform with its Response (same version, "
              "community, request id and bindings, no error), so that its sender stops "
              "retrying; SNMPv3 informs are not answered. Without it no inform is answered and "
              "a retry shows \"Inform ID: N, repeat\" in its header."},
             {"log", "FILE",
              "Also append every trap shown to FILE (created with permissions 0640), as the text "
              "output shows it or as JSON Lines; before FILE would pass --log-size it becomes "
              "FILE.1 (FILE.1 becomes FILE.2 ..., the oldest beyond --log-keep is dropped) and a "
              "new FILE is begun. A write error is told once on stderr."},
             {"log-format", "text|json",
              "What --log writes: the blocks (text, by default) or "
              "one JSON object per line as --json prints them."},
             {"log-size", "BYTES", "The size at which the --log file is rotated (10485760)."},
             {"log-keep", "N", "How many rotated --log files are kept (5)."},
         },
         {
             {"time", "string", "When the datagram came, local time as yyyymmdd-hhnnss.zzz."},
             {"source", "string", "The sender's IPv4 address."},
             {"port", "number", "The sender's UDP port."},
             {"length", "number", "The datagram's size in bytes."},
             {"decoded", "boolean",
              "Whether it read as an SNMP message; when false, no member "
              "below is there (an SNMPv3 message with privacy, say)."},
             {"version", "string",
              "\"1\", \"2c\" or \"3\"; another value of the message's "
              "version field as that number in decimal."},
             {"community", "string", "(SNMPv1, SNMPv2c) The community."},
             {"context", "string", "(SNMPv3) The context name."},
             {"user", "string", "(SNMPv3) The user name."},
             {"pdu", "string",
              "The PDU: \"Trap\" (SNMPv1), \"SNMPv2-Trap\", "
              "\"InformRequest\" (answered with --answer-informs), another PDU's name, or "
              "\"tag N\" for one without a name."},
             {"enterprise", "string", "(SNMPv1 Trap) The enterprise, dotted decimal."},
             {"agent", "string", "(SNMPv1 Trap) The agent address, dotted decimal."},
             {"generic", "number", "(SNMPv1 Trap) The generic trap number."},
             {"generic_name", "string",
              "(SNMPv1 Trap) The generic trap's name: \"coldStart\", \"warmStart\", "
              "\"linkDown\", \"linkUp\", \"authenticationFailure\", \"egpNeighborLoss\", "
              "\"enterpriseSpecific\", or the number for another."},
             {"specific", "number", "(SNMPv1 Trap) The specific trap number."},
             {"uptime", "number",
              "(SNMPv1 Trap) The time stamp, in hundredths of a second (unsigned 32-bit)."},
             {"request_id", "number", "(every PDU but the SNMPv1 Trap) The request id."},
             {"repeat", "boolean",
              "(InformRequest) Whether the same sender (address and port) sent an inform with "
              "this request id within the last 2 minutes (among the last 256): a retry."},
             {"bindings", "array", kBindingsKeyHelp},
             {"more_bindings", "number",
              "How many bindings the message carried beyond the first 500, which alone are in "
              "\"bindings\" (and in the text output, which ends with \"... N more bindings\")."},
             {"<name>_hex", "hex",
              "Beside any text member above that is not valid UTF-8 (in "
              "a binding too): its exact bytes (the text then reads each "
              "byte as Latin-1)."},
             {"type", "string",
              "(--stats) \"stats\" in the counters' object, which a trap's object never has; "
              "its other keys: time, final (true for the one printed on exit), datagrams, "
              "traps (informs included), informs, not_snmp, unsupported (another version, or "
              "no notification PDU), encrypted, truncated, kernel_drops (datagrams the system "
              "dropped, its buffer full), rate_last_second and rate_last_minute (datagrams per "
              "second), senders (the most recently seen first, at most 1000: source, "
              "datagrams, traps, last_seen, last_trap: the trap OID or an SNMPv1 generic "
              "trap's name) and senders_dropped."},
         }},
    };
}

// Makes the label that CommandHelp prints before an option's help, such as "-c, --count N".
// Without a letter, four blanks take the place of "-c, ", so that the long names begin in the same
// column.
std::string OptionLabel(const OptionSpec &option)
{
    std::string label = option.letter ? std::string("-") + option.letter + ", " : "    ";
    label += "--" + std::string(option.name);
    // The brackets around "=" match what ReadLong accepts: an optional value counts when it is
    // joined by "=", whereas a required one may also be the next word.
    if (option.argument)
        label += option.optionalValue ? "[=" + std::string(option.argument) + "]"
                                      : " " + std::string(option.argument);
    return label;
}

// `text` broken into lines of at most `width` characters, each after `indent` blanks.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t width)
{
    // Greedy filling: a line takes words as long as they fit. `line` is kept without its indent,
    // so `width` counts the text alone; the callers choose the two so that they add up to 78, for
    // example 24 and 54 or 2 and 76.
    std::string out;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        // The 1 is the blank before the word. With a width of 10, "alpha beta" makes 5 + 1 + 4 =
        // 10 and still fits, and "gamma" starts the next line. A word longer than the width gets a
        // line of its own, unbroken; the empty test keeps a blank line from being written before
        // it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
        // Steps over the blank; after the last word this is one past the size, which ends the
        // loop. Two blanks in a row give an empty word: inside a line it keeps the second blank,
        // at the start of one it adds nothing.
        at = end + 1;
    }
    if (!line.empty())
        out += std::string(indent, ' ') + line + "\n";
    return out;
}

// Text for a roff paragraph: backslashes doubled, a leading point or quote made safe, and
// hyphens of option names made minus signs.
std::string Roff(std::string_view text)
{
    // One pass, character by character, so that an escape just written is not escaped again:
    // "--status" becomes "\-\-status". Double quotes pass through unchanged, so a text meant for a
    // quoted macro argument, such as an option's name or a key's type, must hold none.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // \e prints the escape character itself. A point or an apostrophe at the start of a line
        // would make roff read the line as a request, so \&, which prints nothing, goes before it.
        // The start of `text` counts as a line start even where the caller puts the text further
        // along a line; the extra \& does no harm there.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else if ((c == '.' || c == '\'') && (i == 0 || text[i - 1] == '\n'))
            out += std::string("\\&") + c;
        else
            out += c;
    }
    return out;
}

// A number as its shortest exact decimal text, with a point whatever the locale.
std::string ShortestText(double number)
{
    // 600 gives "600" and 0.001 gives "0.001", with no padding zeros, for the limits in the error
    // of ParseSecondsMs. The buffer is ample, as in JsonNumber.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, number).ptr);
}

// Matches the whole long name, given without its dashes, so "--comm" is not taken for
// "--community" as getopt_long would take it. The command's own options are searched before the
// common ones. Returns null for an unknown name; otherwise the pointer leads into the table, which
// does not change while the program runs.
const OptionSpec *FindOption(const CommandSpec &command, std::string_view name)
{
    for (const auto *list : {&command.options, &kCommonOptions})
        for (const OptionSpec &option : *list)
            if (name == option.name)
                return &option;
    return nullptr;
}

} // namespace

const std::vector<CommandSpec> &Commands()
{
    // Built on the first call, and once even if threads call at the same time, as the language
    // promises for a local static. The vector is const and lives until the program ends, so the
    // pointers that FindCommand returns and Invocation::command keeps stay valid.
    static const std::vector<CommandSpec> commands = MakeCommands();
    return commands;
}

// Gives other source files the list that sits in the unnamed namespace here. Unlike Commands, it
// returns a vector set up during the program's start, so the initialiser of a global in another
// source file must not call it: the order between the two is not fixed.
const std::vector<OptionSpec> &CommonOptions()
{
    return kCommonOptions;
}

// Compares the exact name, case included. Null leaves the error to the caller: ParseCommandLine
// throws, while Run in main.cpp uses it to point the user to the general help instead of a
// command's.
const CommandSpec *FindCommand(std::string_view name)
{
    for (const CommandSpec &command : Commands())
        if (name == command.name)
            return &command;
    return nullptr;
}

// `fallback` stands in only when the option was not given. "--user=" was given, with an empty
// text, and yields that empty text; with an empty fallback the two cases look alike to the caller.
std::string Invocation::Value(std::string_view option, std::string fallback) const
{
    const auto found = values.find(option);
    return found == values.end() ? fallback : found->second;
}

// The fallback is returned without a look at min and max, so a caller may pass a value outside the
// range as its sign for "not given". The option's text is converted anew at each call, and a bad
// one throws UsageError.
long long Invocation::Number(std::string_view option, long long fallback, long long min,
                             long long max) const
{
    const auto found = values.find(option);
    if (found == values.end())
        return fallback;
    return ParseNumber(found->second, min, max, "--" + std::string(option));
}

// `what` opens the error text: "--count" with 70000 gives "--count must be a whole number from 0
// to 65535, not "70000"". Both limits belong to the range, and a number that is returned lies
// within it.
long long ParseNumber(std::string_view text, long long min, long long max, std::string_view what)
{
    long long value = 0;
    // Base 10, with an optional minus and nothing else before the digits: from_chars takes no
    // blanks and no plus sign. It stops at the first character that does not fit, so "12abc" and
    // "0x10" give 12 and 0 without an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The test of `end` catches such leftovers. The test of `error` is needed beside it: when the
    // number overflows, the digits are consumed to the end while `value` keeps its 0, which would
    // pass in a range that holds 0.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < min ||
        value > max)
        throw UsageError(std::string(what) + " must be a whole number from " + std::to_string(min) +
                         " to " + std::to_string(max) + ", not \"" + std::string(text) + "\"");
    return value;
}

// Mind the units: the option's text, min and max are in seconds, the fallback and the result in
// milliseconds. With a fallback of 1000, "2.5" yields 2500 and an absent option 1000.
long long Invocation::SecondsMs(std::string_view option, long long fallbackMs, double min,
                                double max) const
{
    const auto found = values.find(option);
    if (found == values.end())
        return fallbackMs;
    return ParseSecondsMs(found->second, min, max, "--" + std::string(option));
}

long long ParseSecondsMs(std::string_view text, double min, double max, std::string_view what)
{
    // from_chars reads the C locale's form only: "0.5" everywhere, never "0,5".
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // from_chars also reads "inf" and "nan". Comparisons with NaN are false, so without isfinite
    // it would slip past both limits and reach llround, which has no meaningful result for it. An
    // exponent is accepted: "1e2" means 100. The limits are compared before rounding, so 0.0004 is
    // refused with a minimum of 0.001.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(seconds) || seconds < min || seconds > max)
        throw UsageError(std::string(what) + " must be a number of seconds from " +
                         ShortestText(min) + " to " + ShortestText(max) + ", not \"" +
                         std::string(text) + "\"");
    // Rounds to the nearest millisecond, where a cast would cut: 1.005 * 1000 comes out just under
    // 1005 in binary and would become 1004. With a minimum of 0.001 the result is at least 1, so
    // it can't turn into a zero wait.
    return std::llround(seconds * 1000);
}

namespace {

// Where the words of a command line stand while they are read, one option at a time.
class WordReader {
public:
    // Keeps references, no copies: command, words and invocation must outlive the reader, which
    // holds for the temporary in ParseCommandLine. After a UsageError the invocation is left half
    // filled and should not be used.
    WordReader(const CommandSpec &command, const std::vector<std::string> &words,
               Invocation &invocation)
        : command_(command), words_(words), invocation_(invocation)
    {}

    // Reads every word after the subcommand. Returns early, with `help` or `version` set,
    // at the first --help or --version that stands where an option may stand.
    void ReadAll()
    {
        // Set by the first "--". From then on each word is a positional, a second "--" included,
        // which is the way to pass a positional that starts with a hyphen.
        bool optionsEnded = false;
        // Starts after the subcommand at index 0. The loop header has no step, since next_ moves
        // in the body: once for the word itself and, in NextWord, once more for a value. With
        // "--port 8080 --body" the turns see --port and --body; 8080 is used up in between.
        for (next_ = 1; next_ < words_.size();) {
            const std::string &word = words_[next_++];
            // "-" alone names standard input, as the peer tools take it.
            if (optionsEnded || word.size() < 2 || word[0] != '-')
                invocation_.positionals.push_back(word);
            else if (word == "--")
                optionsEnded = true;
            else if (word[1] == '-')
                ReadLong(word);
            else
                ReadLetters(word);
            // The words after --help go unread, so a mistake there is not reported: "snmp --help
            // --nonsense" shows the help, while in "snmp --nonsense --help" the unknown option
            // comes first and throws.
            if (invocation_.help || invocation_.version)
                return;
        }
    }

private:
    // Takes "--name", "--name=value" or "--name value"; which of them is allowed follows from the
    // option's argument and optionalValue. The first "=" divides, so "--value=a=b" gives the text
    // "a=b".
    void ReadLong(const std::string &word)
    {
        const std::size_t equals = word.find('=');
        // For "--port=8080" `equals` is 6, the name is the 4 characters from index 2, and the
        // value starts at index 7. "--=x" yields an empty name, which no option has, and so ends
        // as an unknown option.
        const std::string name =
            word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionSpec *option = FindOption(command_, name);
        if (!option)
            throw UsageError("unknown option --" + name);
        // A flag refuses "=" even with nothing behind it, as in "--json=". Otherwise it is stored
        // with an empty text; the presence of its name among the values is what marks it as given.
        if (!option->argument) {
            if (equals != std::string::npos)
                throw UsageError("--" + name + " takes no value");
            Store(*option, {});
        } else if (equals != std::string::npos) {
            Store(*option, word.substr(equals + 1));
        } else if (option->optionalValue) {
            // The next word is left alone, because it can't be told whether it was meant as the
            // value. "traps --stats 10" thus stores an empty text for stats, reads 10 as a
            // positional and ends in "unexpected argument", while "--stats=10" sets the 10.
            Store(*option, {});
        } else {
            Store(*option, NextWord("--" + name, *option));
        }
    }

    // "-fs" is "-f -s"; "-cVALUE" and "-c VALUE" give -c its value, as getopt reads them.
    void ReadLetters(const std::string &word)
    {
        // Index 0 is the hyphen. The letters are taken from the left until one wants a value: in
        // "-sm5" of http, s is stored as a flag and m takes "5". A negative number meant as a
        // positional lands here as well, so "-5" is an unknown option unless "--" came before it.
        for (std::size_t at = 1; at < word.size(); ++at) {
            const OptionSpec *option = FindLetter(word[at]);
            if (!option)
                throw UsageError(std::string("unknown option -") + word[at]);
            if (!option->argument) {
                Store(*option, {});
                if (invocation_.help || invocation_.version)
                    return;
                continue;
            }
            // Whatever follows the letter is the value as it stands, an "=" included: "-c=4" gives
            // "=4", which ParseNumber would refuse. optionalValue is not asked here; that fits the
            // table, where the one option that has it, stats, has no letter. Given a letter, it
            // would demand a value.
            Store(*option, at + 1 < word.size() ? word.substr(at + 1)
                                                : NextWord(std::string("-") + word[at], *option));
            return;
        }
    }

    // Searches in the order of FindOption. Case counts: in snmp, -v is --snmp-version and -V is
    // --version. A letter of 0 is skipped because it means that the option has none.
    const OptionSpec *FindLetter(char letter) const
    {
        for (const auto *list : {&command_.options, &kCommonOptions})
            for (const OptionSpec &option : *list)
                if (option.letter != 0 && option.letter == letter)
                    return &option;
        return nullptr;
    }

    // Takes the next word whatever it looks like. That lets "--write -1,5" and "--request -" work,
    // and it also means that "--port --body" makes "--body" the port's text. `given` is the option
    // in the form the user wrote, for the message: "-c needs a value (N)". Moving next_ on keeps
    // ReadAll from reading the value again as a word of its own.
    std::string NextWord(const std::string &given, const OptionSpec &option)
    {
        if (next_ >= words_.size())
            throw UsageError(given + " needs a value (" + option.argument + ")");
        return words_[next_++];
    }

    // Files an option under its long name, whichever form was typed. help and version become
    // members of the invocation, not values, so that the reading functions can stop on them.
    void Store(const OptionSpec &option, std::string value)
    {
        const std::string_view name = option.name;
        if (name == "help") {
            invocation_.help = true;
            return;
        }
        if (name == "version") {
            invocation_.version = true;
            return;
        }
        // emplace leaves an existing entry untouched and reports false, so a repeated option is an
        // error and not a silent override. As the key is the long name, "-c 4 --count 8" is caught
        // as well. Two different options that contradict each other, such as --repeat and --once,
        // pass here.
        if (!invocation_.values.emplace(std::string(name), std::move(value)).second)
            throw UsageError("--" + std::string(name) + " given twice");
    }

    const CommandSpec &command_;
    const std::vector<std::string> &words_;
    Invocation &invocation_;
    std::size_t next_ = 1;
};

} // namespace

// Returns a command with its options and positionals, or help or version set. `command` is null
// when --help or --version stood in the place of the subcommand, so a caller has to test these two
// flags before it uses the pointer, as Run does. A line that does not fit throws UsageError, whose
// text Run prints before it returns kExitUsage.
Invocation ParseCommandLine(const std::vector<std::string> &words)
{
    Invocation invocation;
    if (words.empty())
        throw UsageError("no subcommand given");
    // Looked for in the first word alone. The words are not reordered: in "divezor --json snmp",
    // --json is looked up as a subcommand and refused as unknown.
    if (words[0] == "--help" || words[0] == "-h") {
        invocation.help = true;
        return invocation;
    }
    if (words[0] == "--version" || words[0] == "-V") {
        invocation.version = true;
        return invocation;
    }
    invocation.command = FindCommand(words[0]);
    if (!invocation.command)
        throw UsageError("unknown subcommand \"" + words[0] + "\"");
    const CommandSpec &command = *invocation.command;
    WordReader(command, words, invocation).ReadAll();
    // Comes before the count of positionals, so that "divezor modbus --help" works without a
    // transport and a target.
    if (invocation.help || invocation.version)
        return invocation;
    const std::size_t wanted = command.positionals.size();
    // The number given is also the index of the first one missing: "modbus tcp" has 1 of 2, and
    // positionals[1] makes the text "missing HOST[:PORT]|DEVICE".
    if (invocation.positionals.size() < wanted)
        throw UsageError(std::string("missing ") +
                         command.positionals[invocation.positionals.size()]);
    // `wanted` is the index of the first one too many, which the message names. snmp sets
    // morePositionals for its OIDs, so further words pass; whether the chosen action can use them
    // is not decided here.
    if (invocation.positionals.size() > wanted && !command.morePositionals)
        throw UsageError("unexpected argument \"" + invocation.positionals[wanted] + "\"");
    return invocation;
}

// DIVEZOR_VERSION has to be a string literal, as neighbouring literals are joined while compiling.
// The line end belongs to the text, because main prints it with fputs, which adds none.
std::string VersionText()
{
    return "divezor " DIVEZOR_VERSION "\n";
}

std::string ProgramHelp()
{
    std::string text = "Usage: divezor COMMAND [OPTIONS]\n\n" +
                       Wrapped("The command-line companion of Discovery for Divezor modules: "
                               "finds and exercises Divezor LAN I/O controllers.",
                               0, 78) +
                       "\nCommands:\n";
    for (const CommandSpec &command : Commands()) {
        std::string name = "  " + std::string(command.name);
        // Pads to the column of the summaries: "  discover" has 10 characters and gets two blanks.
        // resize also cuts, so a command name of more than 10 letters would lose its end, and one
        // of exactly 10 would touch its summary.
        name.resize(12, ' ');
        text += name + command.summary + "\n";
    }
    text += "\nRun 'divezor COMMAND --help' for a command's options.\n\nExit status:\n" +
            Wrapped(kExitStatusText, 2, 76) + "\n" + Wrapped(kSignalText, 0, 78) + "\n" +
            "Environment:\n" + Wrapped(kEnvironmentText, 2, 76);
    return text;
}

std::string CommandHelp(const CommandSpec &command)
{
    std::string text = Wrapped("Usage: divezor " + std::string(command.name) + " " +
                                   command.synopsis + " [--json] [--debug]",
                               0, 78) +
                       "\n" + Wrapped(command.description, 0, 78) + "\nOptions:\n";
    for (const auto *list : {&command.options, &kCommonOptions})
        for (const OptionSpec &option : *list) {
            std::string label = "  " + OptionLabel(option);
            // The help texts start at column 24. "  -c, --count N" has 15 characters and is
            // padded; "  -v, --snmp-version 1|2c" has 25, so its help begins on the next line,
            // behind 24 blanks. A label of 23 is the longest that stays on the line and keeps one
            // blank before the help.
            if (label.size() < 24)
                label.resize(24, ' ');
            else
                label += "\n" + std::string(24, ' ');
            const std::string help = Wrapped(option.help, 24, 54);
            // The label, padded or followed by a new line of blanks, already fills the first 24
            // columns, so the indent of the first wrapped line is cut off. This needs a help text
            // that is not empty: Wrapped would return an empty string, and substr(24) on that
            // throws std::out_of_range.
            text += label + help.substr(24);
        }
    text += "\nExit status:\n" + Wrapped(kExitStatusText, 2, 76);
    return text;
}

// Writes roff with the man macros. Text from the table goes through Roff, while the markup is
// written by hand with its hyphens already escaped. Wrapped is not used, as roff fills the lines
// itself. `version` and `date` are placed between quotes as they are, so a double quote in them
// would break the title line.
std::string ManualPage(std::string_view version, std::string_view date)
{
    std::string page = ".TH DIVEZOR 1 \"" + std::string(date) + "\" \"divezor " +
                       std::string(version) +
                       "\" \"User Commands\"\n"
                       ".SH NAME\ndivezor \\- find and exercise Divezor LAN I/O controllers from "
                       "the command line\n.SH SYNOPSIS\n";
    // The name stands in bold on a macro line, the rest on a text line of its own, and .br makes
    // the next command start a new line instead of being filled into this one.
    for (const CommandSpec &command : Commands())
        page += ".B divezor " + std::string(command.name) + "\n" + Roff(command.synopsis) +
                " [\\-\\-json] [\\-\\-debug]\n.br\n";
    page += ".SH DESCRIPTION\n"
            "The command-line companion of \\fBdivezor\\-discovery\\fR: the same workers and "
            "codecs, without a display. Each command prints one record per line, or with "
            "\\fB\\-\\-json\\fR one JSON object per line.\n.SH COMMANDS\n";
    for (const CommandSpec &command : Commands()) {
        page += ".SS \"" + std::string(command.name) + "\"\n" + Roff(command.description) + "\n";
        for (const auto *list : {&command.options, &kCommonOptions})
            for (const OptionSpec &option : *list) {
                const std::string name =
                    (option.letter ? Roff(std::string("-") + option.letter + ", ")
                                   : std::string()) +
                    "\\-\\-" + Roff(option.name);
                page += ".TP\n";
                // .TP before this takes one line as the tag and what follows as its indented text,
                // so the tag must stay on one line. .BI sets its arguments in bold and italic by
                // turns and joins them without a blank. That suits "[=SECONDS]"; a required
                // argument needs a blank, which therefore stands inside the quotes after the name.
                // A flag has a single part and takes .B.
                if (option.argument && option.optionalValue)
                    page += ".BI \"" + name + "\" \"[=" + Roff(option.argument) + "]\"\n";
                else if (option.argument)
                    page += ".BI \"" + name + " \" \"" + Roff(option.argument) + "\"\n";
                else
                    page += ".B " + name + "\n";
                page += Roff(option.help) + "\n";
            }
        if (!command.jsonKeys.empty()) {
            page += ".PP\nWith \\fB\\-\\-json\\fR, each line is one object with these keys:\n";
            // The key comes in bold, its type in roman within brackets. The quotes keep a type of
            // several words, such as "number or null", together as one argument, and the blank
            // inside them separates it from the key.
            for (const JsonKeySpec &key : command.jsonKeys)
                page += ".TP\n.BR \"" + Roff(key.name) + "\" \" (" + Roff(key.type) + ")\"\n" +
                        Roff(key.meaning) + "\n";
        }
    }
    page += ".SH \"EXIT STATUS\"\n" + Roff(kExitStatusText) + "\n.SH SIGNALS\n" +
            Roff(kSignalText) + "\n.SH ENVIRONMENT\n" + Roff(kEnvironmentText) + "\n.SH EXAMPLES\n";
    // The meaning introduces the command line as a paragraph; .EX and .EE then keep the command
    // from being filled with its neighbours. The hyphens escaped by Roff come out as minus signs,
    // which a shell accepts when the line is copied from the page.
    for (const auto &[command, meaning] : kExamples)
        page += ".PP\n" + Roff(meaning) + "\n.IP\n.EX\n" + Roff(command) + "\n.EE\n";
    page += ".SH \"SEE ALSO\"\n"
            ".BR snmpget (1),\n.BR snmptrapd (8),\n"
            ".BR mbpoll (1),\n.BR curl (1)\n";
    return page;
}

} // namespace divezor::cli
