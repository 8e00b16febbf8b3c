// A known mix of what may reach a trap listener, for the tests of its counters: every datagram
// counts once, as a trap or under the reason it is none.
#pragma once

#include "net/sockets.h"
#include "run_command.h"
#include "snmptrap_peer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace divezor::testing {

/// The enterprise the mix's traps name; the last trap in the mix is kMixEnterprise + ".0.3".
inline const QString kMixEnterprise = "1.3.6.1.4.1.38783";

/// Sends the mix to 127.0.0.1:`port`, 8 datagrams in this order: from net-snmp's tools an
/// SNMPv1 linkUp trap, an SNMPv2c trap, an SNMPv2c inform (sent once), an SNMPv3 trap with
/// privacy (encrypted), an SNMPv3 trap in the clear and an SNMPv2c Get (unsupported); from a
/// raw socket a text (not SNMP) and a SEQUENCE whose length claims 64 bytes of which 3 come
/// (truncated). Traps 4, informs 1, each reason 1.
inline void SendKnownTrapMix(std::uint16_t port)
{
    const QString ent = kMixEnterprise;
    const QString engine = "0x80009cbf04746573746167656e74";
    const struct {
        QStringList options, trap;
    } sent[] = {
        {{"-v1", "-c", "public"}, {ent, "127.0.0.1", "3", "0", "100"}},
        {{"-v2c", "-c", "public"}, {"100", ent + ".0.1"}},
        {{"-Ci", "-v2c", "-c", "public"}, {"100", ent + ".0.2"}},
        {{"-v3", "-e", engine, "-l", "authPriv", "-u", "privuser", "-a", "SHA", "-A", "authpass123",
          "-x", "AES", "-X", "privpass123"},
         {"100", ent + ".0.5"}},
        {{"-v3", "-e", engine, "-l", "noAuthNoPriv", "-u", "plainuser"}, {"100", ent + ".0.3"}},
    };
    for (const auto &trap : sent)
        RunSnmptrap(trap.options, port, trap.trap);
    RunCommand({"snmpget", "-v2c", "-c", "public", "-m", "", "-r", "0", "-t", "1",
                "127.0.0.1:" + std::to_string(port), "1.3.6.1.2.1.1.1.0"},
               10000);
    net::UdpSocket raw;
    ASSERT_FALSE(raw.SetDestination("127.0.0.1", std::to_string(port)));
    ASSERT_FALSE(raw.Send("not a trap"));
    ASSERT_FALSE(raw.Send(std::string("\x30\x40\x02\x01\x01", 5)));
}

} // namespace divezor::testing
