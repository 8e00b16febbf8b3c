// The Modbus and SNMP commands' core calls against real peers, each run on a thread of its own
// (not the one that made the peers), as a caller off the window's thread runs them. Expected
// values: the register map of modbus_server.py and the agent of snmpd_fixture.h.
#include "comm/modbuscommand.h"
#include "comm/snmpcommand.h"
#include "modbus_fixtures.h"
#include "refusing_port.h"
#include "report_recorder.h"
#include "snmpd_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace divezor {
namespace {

using testing::ModbusRtuPeer;
using testing::ModbusTcpPeer;
using testing::ReportRecorder;
using testing::SnmpdAgent;

// `call` run on a new thread, its result handed back once the thread has ended.
template <typename Call>
auto OnAnotherThread(Call call)
{
    // The return type of `call` must be default-constructible and assignable, since the object
    // exists before the thread fills it. `call` must not throw: an exception leaving a
    // std::thread's function ends the whole process.
    decltype(call()) result;
    // Joining at once makes the write to `result` visible here and keeps the locals captured by
    // reference alive while the thread uses them.
    std::thread([&] { result = call(); }).join();
    return result;
}

// Built from a range, not a literal, so zero bytes stay in the string and its length is the number
// of bytes listed.
std::string Bytes(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(ModbusCommand, TcpRecordOfRegistersInTwoOrders)
{
    ModbusTcpPeer peer;
    ASSERT_TRUE(peer.Error().empty()) << peer.Error();
    ModbusJob job;
    job.transport = ModbusTransport::Tcp;
    job.host = "127.0.0.1";
    job.port = peer.Port();
    // Unit 1, function 3, start register 0, two registers, as the request frame checked below
    // spells out.
    job.request = {1, 3, 0, 2};
    job.format = kFormatInt32;
    // The same four bytes read two ways. Order 1 takes the first register as the high word:
    // 0x000AFFF6 = 10 * 65536 + 65526 = 720886. Order 4 takes the second as the high word:
    // 0xFFF6000A, signed, = -10 * 65536 + 10 = -655350.
    for (const auto &[order, value] : {std::pair{1, 720886.0}, std::pair{4, -655350.0}}) {
        SCOPED_TRACE(order);
        job.order = order;
        const ModbusRecord record = OnAnotherThread([&] { return RunModbusCommand(job); });
        EXPECT_TRUE(record.sent);
        EXPECT_FALSE(record.verdict.failed);
        EXPECT_EQ(record.target, "127.0.0.1:" + peer.Port());
        // The first two bytes, the transaction identifier, are left out so that the test doesn't
        // depend on its value. The length field of 6 counts what follows it: unit, function, two
        // bytes of start and two of count.
        EXPECT_EQ(record.requestFrame.substr(2), Bytes({0, 0, 0, 6, 1, 3, 0, 0, 0, 2}));
        // pymodbus echoes the transaction identifier; registers 0 and 1 hold 10 and -10.
        EXPECT_EQ(record.replyFrame, record.requestFrame.substr(0, 2) +
                                         Bytes({0, 0, 0, 7, 1, 3, 4, 0x00, 0x0A, 0xFF, 0xF6}));
        // The data stays in wire order whichever order is set; only the decoded value changes. Two
        // 16-bit registers make one Int32, hence a single value.
        EXPECT_EQ(record.data, Bytes({0x00, 0x0A, 0xFF, 0xF6}));
        EXPECT_EQ(record.values, std::vector<double>{value});
        EXPECT_FALSE(record.exception.has_value());
        EXPECT_EQ(record.linkError, "");
    }
}

TEST(ModbusCommand, TcpConnectRefusedIsTheLinksErrorAndTheStatusText)
{
    testing::RefusingPort refusing;
    ASSERT_TRUE(refusing.Ready());
    // Made before the command runs, so that the status text it reports is captured.
    ReportRecorder reports;
    ModbusJob job;
    job.transport = ModbusTransport::Tcp;
    job.host = "127.0.0.1";
    job.port = refusing.PortText();
    const ModbusRecord record = OnAnotherThread([&] { return RunModbusCommand(job); });
    // Built from the system's own message for the code, so the expectation follows the platform's
    // wording.
    const std::string refused = "TCP connect failed with error code " +
                                std::to_string(ECONNREFUSED) + " : " +
                                std::system_category().message(ECONNREFUSED);
    EXPECT_FALSE(record.sent);
    EXPECT_EQ(record.linkError, refused);
    EXPECT_EQ(record.replyFrame, "");
    EXPECT_TRUE(record.verdict.failed);
    // A failed verdict with no text of its own: the reason is in `linkError`, and the result line
    // falls back to "No Data".
    EXPECT_EQ(record.verdict.errorText, "");
    EXPECT_EQ(ModbusResultLine(record), "No Data");
    // The log still shows what was to go out.
    EXPECT_TRUE(ModbusFramesShown(record));
    // Comparing the whole list also proves that the error is reported once and no other status
    // text goes with it.
    EXPECT_EQ(reports.Texts(rcStatusText), std::vector<std::string>{refused});
}

TEST(ModbusCommand, RtuRecordOfTwoSingles)
{
    const auto peer = ModbusRtuPeer::Pymodbus();
    ASSERT_TRUE(peer->Error().empty()) << peer->Error();
    ModbusJob job;
    job.transport = ModbusTransport::Rtu;
    job.device = peer->Device();
    job.line = {19200, 8, 'N', 0};
    // Four registers from 2 on are eight data bytes, enough for two singles.
    job.request = {1, 4, 2, 4};
    job.format = kFormatFloat32;
    const ModbusRecord record = OnAnotherThread([&] { return RunModbusCommand(job); });
    EXPECT_TRUE(record.sent);
    EXPECT_FALSE(record.verdict.failed);
    EXPECT_EQ(record.target, peer->Device());
    EXPECT_EQ(record.requestFrame, ModbusRtuFrame({1, 4, 2, 4}));
    // 10.0 and 1.5 as singles, high word first, then the CRC.
    EXPECT_EQ(record.replyFrame.substr(0, 11),
              Bytes({1, 4, 8, 0x41, 0x20, 0, 0, 0x3F, 0xC0, 0, 0}));
    // Three bytes of unit, function and byte count, eight of data and two of CRC. The CRC's bytes
    // aren't compared here; `crcMismatch` below covers them.
    EXPECT_EQ(record.replyFrame.size(), 13u);
    EXPECT_FALSE(record.crcMismatch);
    EXPECT_EQ(record.crcNote, "");
    EXPECT_EQ(record.values, (std::vector<double>{10, 1.5}));
}

TEST(SnmpCommand, GetRecordOfTheSystemDescription)
{
    SnmpdAgent agent;
    ASSERT_TRUE(agent.Ready()) << agent.Error();
    SnmpJob job;
    job.address = "127.0.0.1";
    job.port = std::to_string(agent.Port());
    job.community = kSnmpReadCommunity;
    job.oids = {std::string(kSnmpSystemPrefix) + kSnmpSystemMembers[0]};
    const SnmpRecord record = OnAnotherThread([&] { return RunSnmpCommand(job); });
    EXPECT_EQ(record.source, "127.0.0.1");
    EXPECT_TRUE(record.answered);
    EXPECT_TRUE(record.succeeded);
    EXPECT_EQ(record.errorStatus, 0);
    ASSERT_EQ(record.bindings.size(), 1u);
    EXPECT_EQ(record.bindings[0].oid, "1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(record.bindings[0].type, SnmpType::OctStr);
    EXPECT_EQ(record.bindings[0].value, SnmpdAgent::kSysDescr);
    // For this text the displayed value and the raw bytes are the same.
    EXPECT_EQ(record.bindings[0].raw, SnmpdAgent::kSysDescr);

    // The datagrams as they went: a GetRequest of the object, and the agent's Response.
    TSNMPRec request;
    ASSERT_TRUE(request.Decode(record.request));
    EXPECT_EQ(request.PDUType, SnmpPdu::GetRequest);
    EXPECT_EQ(request.Community, kSnmpReadCommunity);
    // The reply below must carry the same ID, which is how SNMP pairs a response with its request.
    EXPECT_EQ(request.ID, 1);
    ASSERT_EQ(request.BindingCount(), 1);
    EXPECT_EQ(request.BindingAt(0)->OID, "1.3.6.1.2.1.1.1.0");
    TSNMPRec reply;
    ASSERT_TRUE(reply.Decode(record.reply));
    EXPECT_EQ(reply.PDUType, SnmpPdu::Response);
    EXPECT_EQ(reply.ID, 1);
}

TEST(SnmpCommand, SetRecordOfARefusal)
{
    SnmpdAgent agent;
    ASSERT_TRUE(agent.Ready()) << agent.Error();
    SnmpJob job;
    job.action = SnmpAction::Set;
    job.address = "127.0.0.1";
    job.port = std::to_string(agent.Port());
    job.community = kSnmpWriteCommunity;
    job.oids = {"1.3.6.1.2.1.1.1.0"};
    job.type = SnmpType::OctStr;
    job.value = "changed";
    const SnmpRecord record = OnAnotherThread([&] { return RunSnmpCommand(job); });
    // sysDescr is read-only: notWritable (17), as net-snmp's snmpset reports it.
    EXPECT_TRUE(record.answered);
    // A refusal is still an answer: the agent's response arrived, but its error status is not
    // zero.
    EXPECT_FALSE(record.succeeded);
    EXPECT_EQ(record.errorStatus, 17);
    // SNMP counts the failing binding from 1, while `BindingAt` counts from 0, so index 1 is the
    // binding read as `BindingAt(0)` below.
    EXPECT_EQ(record.errorIndex, 1);
    // The record keeps the type and value asked for, even though the agent did not accept them.
    EXPECT_EQ(record.type, SnmpType::OctStr);
    EXPECT_EQ(record.value, "changed");
    TSNMPRec request;
    // Decoding the sent datagram shows that the new value and the write community really went out,
    // so the refusal is the agent's.
    ASSERT_TRUE(request.Decode(record.request));
    EXPECT_EQ(request.PDUType, SnmpPdu::SetRequest);
    EXPECT_EQ(request.Community, kSnmpWriteCommunity);
    ASSERT_EQ(request.BindingCount(), 1);
    EXPECT_EQ(request.BindingAt(0)->Value, "changed");
    EXPECT_EQ(request.BindingAt(0)->ValueType, SnmpType::OctStr);
}

} // namespace
} // namespace divezor
