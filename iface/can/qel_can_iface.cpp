/*
 * Drives one controller by port access: InitController checks the register block, stores its
 * address in `block` and programs the chip, and In and Out then add a register offset to that
 * address. Read and Write do nothing while `block` is 0, so a successful Open must come before
 * traffic. SetConfig and Configure change only the stored settings, which reach the hardware at
 * the next Open. Read and Write convert between the split identifier registers and the packet
 * header.
 */
#include "iface/can/qel_can_iface.h"

#include "iface/can/can_config_text.h"
#include "iface/can/can_header.h"

#include <cstdio>
#include <cstring>

#include "iface/can/qel_can_cfg_dlg.h"
#include "platform/clock.h"

using namespace vemo::platform;

const char* const QelBaudTexts[kQelBaudCount] = {"100", "125", "250", "500", "1000"};
// Both timing tables are indexed like QelBaudTexts, so the three must keep the same order: index
// 3, "500", programs 0xC1 and 0x27.
const uint8_t QelBusTiming0[kQelBaudCount] = {0xC7, 0xC7, 0xC2, 0xC1, 0x00};
const uint8_t QelBusTiming1[kQelBaudCount] = {0x39, 0x27, 0x3A, 0x27, 0x27};
const char* const QelNetNames[kQelNetCount] = {"CAN 0", "CAN 1", "CAN 2", "CAN 3"};

namespace {

enum : int {
  REG_CONTROL = 0, REG_COMMAND = 1, REG_STATUS = 2, REG_ACCEPT_CODE = 4, REG_ACCEPT_MASK = 5, REG_BTR0 = 6,
  REG_BTR1 = 7, REG_OUTPUT = 8, REG_TX_ID = 10, REG_TX_ID_LEN = 11, REG_TX_DATA = 12, REG_RX_ID = 20,
  REG_RX_ID_LEN = 21, REG_RX_DATA = 22, REG_CLOCK_DIV = 31,
};
enum : uint8_t {
  STATUS_RX_WAITING = 0x01, STATUS_OVERRUN = 0x02, STATUS_TX_FREE = 0x04,
  CMD_TRANSMIT = 0x01, CMD_RELEASE = 0x04, CMD_CLEAR_OVERRUN = 0x08,
};

}  // namespace

QelCanIface::QelCanIface() : io(std::make_shared<LinuxPortIo>()) { io->Initialize(); }

QelCanIface::~QelCanIface() = default;

// The pointer is swapped without a lock, so no Read or Write may be running. The register address
// in `block` stays as it was.
void QelCanIface::SetPortIo(std::shared_ptr<PortIo> portIo) {
  io = std::move(portIo);
  io->Initialize();
}

wxString QelCanIface::GetDriverName() { return DriverNames[DRIVER_QEL_CAN]; }

// Fields are consumed from the front of one text, so the reading order must stay the order
// GetConfig writes.
void QelCanIface::SetConfig(const wxString& config) {
  // A field without a number keeps the value it had.
  // A controller or rate the board does not have keeps the value it had too.
  wxString text = config;
  int32_t v = 0;
  RemoveFirst(&text, "Device");
  if (ReadCanNumber(TakeField(&text), 10, &v) && v < kQelNetCount) device = v;
  RemoveFirst(&text, "Base");
  ReadCanNumber(TakeField(&text), 16, &base);
  RemoveFirst(&text, "Baudrate");
  // Read as hexadecimal although GetConfig prints decimal; the indices 0 to 4 look the same in
  // both.
  if (ReadCanNumber(TakeField(&text), 16, &v) && v < kQelBaudCount) baudIndex = v;
  RemoveFirst(&text, "ID len");
  ReadCanNumber(text, 10, &idLen);
}

wxString QelCanIface::GetConfig() {
  return wxString::Format("Device %d, Base 0x%x, Baudrate %d, ID len %d", static_cast<int>(device),
                          static_cast<unsigned>(base), static_cast<int>(baudIndex), static_cast<int>(idLen));
}

int QelCanIface::Configure(wxWindow* parent) {
  // The dialog writes through these pointers and ends with 1 only on OK.
  QelCanCfgDlg dlg(parent, &baudIndex, &device, &idLen, &base);
  dlg.SetSize(220, 220);
  return dlg.ShowModal() == 1 ? 1 : 0;
}

uint8_t QelCanIface::In(int offset) {
  // Starts at 0 so that a port read which stores nothing yields 0.
  uint32_t v = 0;
  io->GetPortVal(static_cast<uint16_t>(block.load() + offset), &v, 1);
  return static_cast<uint8_t>(v);
}

void QelCanIface::Out(int offset, uint8_t value) {
  io->SetPortVal(static_cast<uint16_t>(block.load() + offset), value, 1);
}

int QelCanIface::InitController(int32_t dev, int32_t basePort, int32_t rate) {
  // The sum is 64-bit so that a huge base from a settings text cannot wrap past the range test.
  // Base 0x300 with device 2 gives 0x340, and the block ends at 0x35f.
  const int64_t addr = static_cast<int64_t>(basePort) + 32 * static_cast<int64_t>(dev);
  if (basePort < kMinBase || dev < 0 || dev >= kQelNetCount || addr + 31 > 0xFFFF) {
    block.store(0);
    std::fprintf(stderr, "QEL001: register block %llx refused (base below 0x%x or outside the port space)\n",
                 static_cast<long long>(addr), static_cast<unsigned>(kMinBase));
    openError = wxString::Format("register block 0x%llx refused: the base is below 0x%x or outside the port space",
                                 static_cast<long long>(addr), static_cast<unsigned>(kMinBase));
    return -1;
  }
  // Without port access every read gives nothing and the controller would
  // seem never to answer: say so instead.
  const std::string denied = io->AccessError(static_cast<uint16_t>(addr), 32);
  if (!denied.empty()) {
    block.store(0);
    std::fprintf(stderr, "QEL001: no access to the ports at %x: %s\n", static_cast<unsigned>(addr), denied.c_str());
    openError = wxString::Format("no access to the I/O ports 0x%x to 0x%x: ", static_cast<unsigned>(addr),
                                 static_cast<unsigned>(addr + 31)) +
                wxString::FromUTF8(denied);
    return -1;
  }
  // Must be stored before the first Out, because In and Out take their address from it.
  block.store(static_cast<uint16_t>(addr));
  // An index outside the tables falls back to 4, the "1000" entry.
  const int b = rate >= 0 && rate < kQelBaudCount ? rate : 4;

  // Bit 0 of the control register requests reset. The controller accepts the acceptance, bus
  // timing and output settings only in that state, so they are written between the two waits.
  Out(REG_CONTROL, 1);
  int reads = 0;
  while ((In(REG_CONTROL) & 1) == 0) {
    if (++reads >= kModeWaitReads) {
      std::fprintf(stderr, "Timeout su attesa reset %x\n", static_cast<unsigned>(addr));
      openError = wxString::Format("the controller at port 0x%x did not enter reset (no board there?)",
                                   static_cast<unsigned>(addr));
      return -1;
    }
  }
  Out(REG_CLOCK_DIV, 0x48);
  // A set mask bit means "do not compare", so with 0xFF every identifier is received whatever the
  // code register holds.
  Out(REG_ACCEPT_CODE, 0);
  Out(REG_ACCEPT_MASK, 0xFF);
  Out(REG_BTR0, QelBusTiming0[b]);
  Out(REG_BTR1, QelBusTiming1[b]);
  Out(REG_OUTPUT, 0x0A);
  // Clearing the whole register ends reset and leaves the interrupts disabled, which is why Read
  // has to poll.
  Out(REG_CONTROL, 0);
  reads = 0;
  while ((In(REG_CONTROL) & 1) != 0) {
    if (++reads >= kModeWaitReads) {
      std::fprintf(stderr, "Timeout su attesa modo operativo %x\n", static_cast<unsigned>(addr));
      openError = wxString::Format("the controller at port 0x%x did not leave reset", static_cast<unsigned>(addr));
      return -1;
    }
  }
  return 0;
}

int QelCanIface::Open() {
  openError.clear();
  // Read and GetTimestamp divide by this value; it is 1 until the first Open.
  ticksPerUs = PerfTicksPerUs();
  return InitController(device, base, baudIndex) == 0 ? 0 : -1;
}

uint64_t QelCanIface::GetTimestamp() { return PerfCounter() / ticksPerUs; }

uint64_t QelCanIface::GetTimestampUnit() {
  const uint64_t f = PerfFrequency();
  // Microseconds per timestamp step, in whole numbers: a 10 MHz counter gives 1 and a 500 kHz
  // counter gives 2.
  return f > 1000000ull ? 1 : 1000000ull / f;
}

int QelCanIface::Read(PacketRec* recs, int* count) {
  // `count` carries the capacity in and the number of filled records out.
  const int offered = *count;
  *count = 0;
  if (offered <= 0 || block.load() == 0) return IFACE_NO_DATA;
  int filled = 0;
  while (filled < offered) {
    const uint8_t status = In(REG_STATUS);
    if ((status & STATUS_OVERRUN) != 0) {
      // Frames were lost: count it and clear the flag so the next loss is
      // seen too.
      Out(REG_COMMAND, CMD_CLEAR_OVERRUN);
      overruns.fetch_add(1, std::memory_order_relaxed);
    }
    // An overrun does not end the loop: frames that are still waiting are delivered.
    if ((status & STATUS_RX_WAITING) == 0) break;
    PacketRec& r = recs[filled];
    const uint8_t idHigh = In(REG_RX_ID);
    const uint8_t idLow = In(REG_RX_ID_LEN);
    // The first register holds the upper eight identifier bits and the second the lower three in
    // its top bits: 0x24 and 0x68 give 0x24 * 8 + 3 = 0x123, with length 8.
    const uint32_t id = static_cast<uint32_t>(idHigh) * 8 + (idLow >> 5);
    // The four-bit length can read up to 15, but a frame has at most 8 data bytes.
    const int dlc = std::min(idLow & 0x0F, 8);
    const bool remote = (idLow & 0x10) != 0;
    // A remote frame carries no data: its data registers hold other bytes.
    for (int i = 0; i < dlc; ++i) r.data[4 + i] = remote ? 0 : In(REG_RX_DATA + i);
    // Release only after the last register is read, since it lets the next frame take over the
    // receive buffer.
    Out(REG_COMMAND, CMD_RELEASE);
    PutCanHeader(r.data, id | (remote ? kCanHeaderRemote : 0u));
    r.len = 4 + dlc;
    r.timestamp = PerfCounter() / ticksPerUs;
    ++filled;
  }
  *count = filled;
  return filled > 0 ? 0 : IFACE_NO_DATA;
}

int QelCanIface::Write(const uint8_t* data, int len) {
  if (data == nullptr || len < 4 || len > 12 || block.load() == 0) return -1;
  // The controller sends 11-bit data frames only: a 29-bit identifier or a
  // remote request would go out as some other frame.
  if (data[1] > 7 || data[2] != 0 || data[3] != 0) return -1;
  // A transmit buffer still in use must not be overwritten. The call does not wait, so the caller
  // has to try again.
  if ((In(REG_STATUS) & STATUS_TX_FREE) == 0) return -1;
  const uint32_t id = (static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8)) & 0x7FF;
  const int dlc = len - 4;
  Out(REG_TX_ID, static_cast<uint8_t>(id >> 3));
  // Identifier 0x123 with 8 data bytes is written as 0x24 and 0x68. The length never exceeds 8, so
  // the remote bit 0x10 stays clear.
  Out(REG_TX_ID_LEN, static_cast<uint8_t>(((id & 7) << 5) | static_cast<uint32_t>(dlc)));
  for (int i = 0; i < dlc; ++i) Out(REG_TX_DATA + i, data[4 + i]);
  // The request comes last, once the buffer is complete. Returning 0 means the frame was handed
  // over, not that it reached the bus.
  Out(REG_COMMAND, CMD_TRANSMIT);
  return 0;
}
