// Only kernel headers here: <asm/termbits.h> and glibc's <termios.h> define
// the same names differently.
#include "platform/serial_termios.h"

#include <asm/termbits.h>
#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>

#include <cstdlib>

#include "platform/serial_port.h"

namespace vemo::platform {
namespace {

struct RateCode {
  uint32_t baud;
  unsigned int code;
};

// The rates with a constant of their own; every other rate goes as BOTHER.
constexpr RateCode kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},         {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},       {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},     {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Copies errno before building the text, since the string work may change it. The fixed -1 lets
// callers return the result directly.
int Errno(std::string* error, const char* what) {
  const int e = errno;
  if (error) *error = std::string(what) + ": " + strerror(e);
  return -1;
}

int Refuse(std::string* error, const std::string& why) {
  if (error) *error = why;
  return -1;
}

}  // namespace

// Changes the settings read from the tty instead of filling a fresh structure, so the bit rate,
// character size and hardware flow control stay as the port had them.
int TtyMakeRaw(int fd, std::string* error) {
  termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return Errno(error, "not a serial port (TCGETS2)");
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                      IXANY | IUCLC | IMAXBEL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CLOCAL | CREAD;
  // With HUPCL off, the last close does not drop the modem control lines.
  t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  // A read with nothing received then fails with EAGAIN (O_NONBLOCK), and a
  // read of 0 bytes means the line hung up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (ioctl(fd, TCSETS2, &t) != 0) return Errno(error, "cannot set raw mode (TCSETS2)");
  return 0;
}

// The argument checks run before the first ioctl, so a value they refuse never reaches the port.
// They also keep the kSizes index below in range.
int TtyApplyLine(int fd, const SerialLine& line, std::string* error) {
  if (line.baud == 0) return Refuse(error, "bit rate 0");
  if (line.dataBits < 5 || line.dataBits > 8) return Refuse(error, "data bits must be 5 to 8");
  if (line.parity < 0 || line.parity > 2) return Refuse(error, "unknown parity");
  if (line.stopBits == 1) return Refuse(error, "1.5 stop bits are not available");
  if (line.stopBits != 0 && line.stopBits != 2) return Refuse(error, "unknown stop bits");

  termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return Errno(error, "not a serial port (TCGETS2)");
  // BOTHER stays when no table entry matches: 250000 is sent as BOTHER with the number in
  // c_ospeed, while 9600 becomes B9600.
  unsigned int code = BOTHER;
  for (const RateCode& r : kRates)
    if (r.baud == line.baud) code = r.code;
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));  // input rate follows the output rate
  t.c_cflag |= code;
  t.c_ispeed = line.baud;
  t.c_ospeed = line.baud;

  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // Old bits must be cleared before new ones are OR-ed in, or the settings would mix. CMSPAR goes
  // too, because left set it would turn odd or even parity into mark or space.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  // 8 data bits give index 3, CS8.
  t.c_cflag |= kSizes[line.dataBits - 5];
  // PARENB switches parity on and PARODD selects odd, so even parity is PARENB alone.
  if (line.parity == 1) t.c_cflag |= PARENB | PARODD;
  if (line.parity == 2) t.c_cflag |= PARENB;
  if (line.stopBits == 2) t.c_cflag |= CSTOPB;
  // PARENB alone governs generating and expecting the parity bit; the check on received bytes
  // needs INPCK as well.
  if (line.parity != 0) t.c_iflag |= INPCK;
  else t.c_iflag &= ~static_cast<tcflag_t>(INPCK);
  if (line.clearHwFlow) t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  if (ioctl(fd, TCSETS2, &t) != 0) return Errno(error, "cannot set the line (TCSETS2)");

  // A driver may silently keep another rate (some fall back to 9600).
  termios2 back;
  if (ioctl(fd, TCGETS2, &back) != 0) return Errno(error, "cannot read the line back (TCGETS2)");
  // Divider rounding makes small deviations normal, so 2% either way is accepted. For 115200, a
  // port reporting 9600 gives about 0.08 and is refused, while 115384 gives about 1.002 and
  // passes.
  const double ratio = static_cast<double>(back.c_ospeed) / static_cast<double>(line.baud);
  if (ratio < 0.98 || ratio > 1.02)
    return Refuse(error, "the port does not take " + std::to_string(line.baud) + " bit/s");
  return 0;
}

// Reports what the driver holds now, not what was last requested. On failure it returns -1 before
// writing to *s.
int TtyReadState(int fd, TtyState* s) {
  termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return -1;
  s->ispeed = t.c_ispeed;
  s->ospeed = t.c_ospeed;
  switch (t.c_cflag & CSIZE) {
    case CS5: s->dataBits = 5; break;
    case CS6: s->dataBits = 6; break;
    case CS7: s->dataBits = 7; break;
    // CSIZE covers two bits, so the only value left for this branch is CS8.
    default: s->dataBits = 8; break;
  }
  s->parityEnable = (t.c_cflag & PARENB) != 0;
  s->parityOdd = (t.c_cflag & PARODD) != 0;
  s->twoStopBits = (t.c_cflag & CSTOPB) != 0;
  s->hwFlow = (t.c_cflag & CRTSCTS) != 0;
  s->softFlow = (t.c_iflag & (IXON | IXOFF)) != 0;
  s->clocal = (t.c_cflag & CLOCAL) != 0;
  s->cread = (t.c_cflag & CREAD) != 0;
  // Tests a subset of the flags TtyMakeRaw clears. INPCK is not among them, so a line with parity
  // set by TtyApplyLine still counts as raw.
  s->raw = (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 && (t.c_oflag & OPOST) == 0 &&
           (t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP)) == 0;
  return 0;
}

int TtyFlush(int fd, bool rx, bool tx) {
  // Neither direction chosen is a success with nothing to do; without this return, the selection
  // below would fall through to TCOFLUSH and discard unsent output.
  if (!rx && !tx) return 0;
  const int which = rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH);
  return ioctl(fd, TCFLSH, which) == 0 ? 0 : -1;
}

// The exclusive mark belongs to the tty, not to the descriptor, which is why it has a call to take
// it off again.
int TtySetExclusive(int fd, bool on) { return ioctl(fd, on ? TIOCEXCL : TIOCNXCL) == 0 ? 0 : -1; }

}  // namespace vemo::platform
