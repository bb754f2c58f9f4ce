/*
 * Checks how a text made of driver name, colon and config becomes an Iface, and that DriverNames
 * keeps its order. The caller owns what the factory returns, hence the unique_ptr in the tests
 * that expect an interface.
 */
#include <gtest/gtest.h>

#include <memory>

#include "iface/drivers/iface_factory.h"
#include "iface/iface.h"
#include "iface/udp/udp_iface.h"

namespace {

TEST(DriverNames, TheSevenTextsInFactoryOrder) {
  const char* expected[] = {"Esd USB-CAN driver",        "Generic COM Port serial driver",
                            "Magtrol serial driver",     "Ethernet PCAP driver",
                            "QEL001/QEL001A CAN driver", "Ethernet PCAP + ETHERCAT timestamp",
                            "UDP socket"};
  // The loop runs to kDriverCount, so expected needs one entry for each driver.
  for (int i = 0; i < kDriverCount; ++i) EXPECT_STREQ(DriverNames[i], expected[i]);
}

TEST(CreateIfaceFromConfig, UdpTextMakesNamedConfiguredInterface) {
  std::unique_ptr<Iface> i(CreateIfaceFromConfig("UDP socket:10.0.0.1,2000,10.0.0.2,2001,1", "U1"));
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->name, "U1");
  EXPECT_EQ(i->GetDriverName(), "UDP socket");
  EXPECT_EQ(i->GetConfig(), "10.0.0.1,2000,10.0.0.2,2001,1");
}

TEST(CreateIfaceFromConfig, ColonsAfterTheFirstBelongToTheConfig) {
  std::unique_ptr<Iface> i(CreateIfaceFromConfig("UDP socket:1.2.3.4,5:6,7.7.7.7,8,0", "x"));
  ASSERT_NE(i, nullptr);
  // The port field "5:6" reads its leading digits.
  auto* udp = static_cast<UdpIface*>(i.get());
  EXPECT_EQ(udp->srcPort, 5u);
  EXPECT_EQ(udp->dstIp, "7.7.7.7");
}

TEST(CreateIfaceFromConfig, TextWithoutColonIsBothNameAndConfig) {
  std::unique_ptr<Iface> i(CreateIfaceFromConfig("UDP socket", "n"));
  ASSERT_NE(i, nullptr);
  // The whole text reaches SetConfig: its first field is the source address.
  EXPECT_EQ(i->GetConfig(), "UDP socket,1024,127.0.0.1,1024,0");
}

// Names must match exactly: a lower-case "udp" or a space before the colon already gives null.
// Valid indexes end at kDriverCount - 1.
TEST(CreateIfaceFromConfig, UnknownNamesGiveNull) {
  const char* texts[] = {"udp socket:127.0.0.1,1,127.0.0.1,2,0", "Nope:x", "", ":", "UDP socket :x"};
  for (const char* t : texts) EXPECT_EQ(CreateIfaceFromConfig(t, "n"), nullptr) << t;
  EXPECT_EQ(CreateIfaceByIndex(-1), nullptr);
  EXPECT_EQ(CreateIfaceByIndex(kDriverCount), nullptr);
}

}  // namespace
