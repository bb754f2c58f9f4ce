/*
 * Turns a driver index or a persisted text into a new driver object. The text form looks the
 * driver name up in DriverNames and passes its position to the index form, so the DRIVER_
 * constants must follow the order of that table.
 */
#include "iface/drivers/iface_factory.h"

#include "iface/can/can_iface.h"
#include "iface/ethernet/ethernet_et2000_iface.h"
#include "iface/ethernet/ethernet_iface.h"
#include "iface/serial/magtrol_iface.h"
#include "iface/can/qel_can_iface.h"
#include "iface/serial/uart_iface.h"
#include "iface/udp/udp_iface.h"

Iface* CreateIfaceByIndex(int driverIndex) {
  switch (driverIndex) {
    case DRIVER_ESD_CAN:
      return new CanIface();
    case DRIVER_SERIAL:
      return new UartIface();
    case DRIVER_MAGTROL:
      return new MagtrolIface();
    case DRIVER_ETHERNET:
      return new EthernetIface();
    case DRIVER_QEL_CAN:
      return new QelCanIface();
    case DRIVER_ETHERNET_ET2000:
      return new EthernetEt2000Iface();
    case DRIVER_UDP:
      return new UdpIface();
    default:
      return nullptr;  // unknown index, or a driver this build does not have
  }
}

Iface* CreateIfaceFromConfig(const wxString& config, const wxString& name) {
  const int colon = config.Find(':');
  const wxString driver = colon == wxNOT_FOUND ? config : config.Left(colon);
  // Only the first colon splits: "X:a:b" gives driver "X" and config "a:b".
  const wxString driverConfig = colon == wxNOT_FOUND ? config : config.Mid(colon + 1);
  for (int i = 0; i < kDriverCount; ++i) {
    if (driver == DriverNames[i]) {
      Iface* iface = CreateIfaceByIndex(i);
      // The name is in the table but no object could be made for it, so searching on would be
      // pointless.
      if (iface == nullptr) return nullptr;
      iface->SetConfig(driverConfig);
      iface->name = name;
      return iface;
    }
  }
  return nullptr;
}
