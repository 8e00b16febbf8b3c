// Responses of net-snmp's agent 5.9.3 (Debian package "snmpd"), captured once through a UDP
// relay on 127.0.0.1 between net-snmp's tools and an agent configured as snmpd_fixture.h does
// it. Request ids and the uptime differ on every run. Used by the benchmark and as fuzz seeds.
#pragma once

namespace divezor::snmptest {

/// One captured Response and the command whose request it answered.
struct SnmpdReply {
    const char *command; ///< the command line, PORT standing for the relay's port
    const char *hex;     ///< the datagram, two hex digits per byte
};

/// sysDescr, sysObjectID, sysUpTime and sysServices in one Response.
inline constexpr SnmpdReply kResponseSystem{
    "snmpget -v2c -c tarnel -m '' -r 0 -t 2 127.0.0.1:PORT 1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.2.0 "
    "1.3.6.1.2.1.1.3.0 1.3.6.1.2.1.1.7.0",
    "307002010104067461726E656CA26302043EFF05AE0201000201003055301E06"
    "082B060102010101000412446976657A6F722074657374206167656E74301506"
    "082B0601020101020006092B0601040182AE7F01300D06082B06010201010300"
    "430169300D06082B06010201010700020148"};

/// INTEGER, an OCTET STRING holding a carriage return, IpAddress, OBJECT IDENTIFIER,
/// TimeTicks and a noSuchObject (tag 0x80) in one Response.
inline constexpr SnmpdReply kResponseTypes{
    "snmpget -v2c -c tarnel -m '' -r 0 -t 2 127.0.0.1:PORT 1.3.6.1.4.1.38783.5.1.1.0 "
    "1.3.6.1.4.1.38783.5.1.3.0 1.3.6.1.4.1.38783.5.1.4.0 1.3.6.1.4.1.38783.5.1.5.0 "
    "1.3.6.1.4.1.38783.5.1.6.0 1.3.6.1.4.1.99999.1.0",
    "30819B02010104067461726E656CA2818D02041530E486020100020100307F30"
    "11060C2B0601040182AE7F0501010002012A3013060C2B0601040182AE7F0501"
    "03000403410D423014060C2B0601040182AE7F0501040040040A010203301906"
    "0C2B0601040182AE7F0501050006092B0601040182AE7F073014060C2B060104"
    "0182AE7F050106004304075BCD15300E060A2B06010401868D1F01008000"};

/// A refused Set: error status 17 (notWritable), error index 1, the binding as sent.
inline constexpr SnmpdReply kResponseSetRefused{
    "snmpset -v2c -c vostrim -m '' -r 0 -t 2 127.0.0.1:PORT 1.3.6.1.2.1.1.1.0 s changed",
    "30310201010407766F737472696DA22302045A21CCB502011102010130153013"
    "06082B0601020101010004076368616E676564"};

} // namespace divezor::snmptest
