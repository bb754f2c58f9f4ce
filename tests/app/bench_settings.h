#pragma once
// A settings file for a small test bench: one UDP interface "udp" and three
// variables fed by its datagrams (a little-endian 16-bit value and a flag
// byte): "speed" (bytes 0-1) on the graph, "alarm" (bit 0 of byte 2) on an
// LED in the group "Status", "torque" (bytes 0-1 times 2.5, a formula with
// a decimal point) in the data log. The graph's value axis runs 0..1000.
// The command panel holds the command "ping" (AA 55 00 00 to "udp") with
// the parameter "level" (42, a big-endian 16-bit value at offset 2).
#include <cstdint>
#include <string>

namespace vemotest {

// `ip` and `port`: where the interface binds; what it sends goes to
// 127.0.0.1:`peerPort`.
inline std::string BenchSettings(uint16_t port, const char* ip = "127.0.0.1", uint16_t peerPort = 9) {
  const std::string config = std::string("UDP socket:") + ip + "," + std::to_string(port) + ",127.0.0.1," +
                             std::to_string(peerPort) + ",0";
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<VemoConf filename="motor bench" version="V11">
  <general xy_enabled="0" show_advanced="1" num_enabled="1" rolling="0"/>
  <sourcepanel>
    <sources>
      <src dst="Graph" name="speed" color="Red" pkt.pos="0" pkt.mask="0xffff" pky.type="U16LE" math="x" src="udp" group="" xy="NONE"/>
      <src dst="Led" name="alarm" color="Green" pkt.pos="2" pkt.mask="0x1" pky.type="U8" math="x" src="udp" group="Status" xy="NONE"/>
      <src dst="Log" name="torque" color="Blue" pkt.pos="0" pkt.mask="0xffff" pky.type="U16LE" math="x*2.5" src="udp" group="" xy="NONE"/>
    </sources>
    <filters><filter/><filter/><filter/></filters>
  </sourcepanel>
  <commandpanel>
    <parameter name="level" cmdnum="1" offset="2" pkttype="U16BE" valmask="0xffff" rangemax="1000" rangemin="0" shift="0" grp="" defaultval="42" enabled="true"/>
    <cmdstring name="ping" cmdstring="AA 55 00 00" interf="udp"/>
  </commandpanel>
  <graphpanel ymaxscale="1000" yminscale="0"/>
  <ifaces>
    <interface name="udp" config=")" +
         config + R"("/>
  </ifaces>
</VemoConf>
)";
}

}  // namespace vemotest
