#pragma once
// Every port and well-known address Portvue speaks on. Components never hard-code these: they take
// their endpoints as parameters whose defaults are these constants, so tests can use free ports on
// 127.0.0.1 and the real program uses the values the devices expect.

#include <cstdint>

namespace portvue::net {

// UDP receivers of the listener in direct mode.
constexpr uint16_t kPortPcEditReply = 4000;     // replies to the "PCEdit" query
constexpr uint16_t kPortPcEditReplyAlt = 4005;  // same replies, second port
constexpr uint16_t kPortStateChange = 5000;     // input state changes of video servers
constexpr uint16_t kPortDoorStation = 8112;     // door-station telegrams and configuration answers
constexpr uint16_t kPortIpReply = 9999;         // text replies "IPREPLY"

// Destinations of the discovery broadcasts.
constexpr uint16_t kPortIpQuery = 10000;  // "IPQUERY,0"

// Unicast destinations.
constexpr uint16_t kPortStationConfig = 8113;  // door-station configuration and Baudisch telegrams
constexpr uint16_t kPortGatewayTelegram = 4001;
constexpr uint16_t kPortGatewayCommand = 4002;

// Relay server default (the configuration's "ServerPort").
constexpr uint16_t kPortRelayDefault = 8255;

// Multicast DNS.
constexpr uint16_t kPortMdns = 5353;
inline constexpr const char* kMdnsGroup = "224.0.0.251";

inline constexpr const char* kAnyAddress = "0.0.0.0";
inline constexpr const char* kBroadcastAddress = "255.255.255.255";

// Largest datagram a receiver hands to its handler; longer ones are dropped whole. The devices'
// telegrams are a few dozen bytes, discovery replies well under a kilobyte.
constexpr int kUdpReceiveBufferSize = 8182;

}  // namespace portvue::net
