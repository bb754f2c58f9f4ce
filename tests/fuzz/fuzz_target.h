#pragma once
// What every fuzz target shares.
//
// A target is one function `void FuzzX(const uint8_t* data, size_t size)`
// that drives a loader or a read path of the program with the bytes and
// checks what must hold whatever the bytes were (besides the sanitizers'
// own checks). Its source file ends with VEMO_FUZZ_ENTRY(FuzzX): in a fuzz
// program (built with VEMO_FUZZ_MAIN) that defines libFuzzer's entry points;
// in the test build, where every target is linked into the seed test, it
// defines nothing and the seed test calls the function itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class wxXmlDocument;

namespace vemofuzz {

// Reports a broken invariant with the input's context and aborts, so that
// libFuzzer keeps the input as a crash and the seed test fails.
[[noreturn]] void Fail(const char* target, const std::string& what);

// Prepares the process once: wxBase, no log boxes or log lines for the
// damaged files the targets feed (the toolkit's XML reader logs every parse
// error), SDL's dummy video driver.
void InitOnce();

// Parses `bytes` as the program parses a settings file; false when they are
// not well-formed XML with a root element.
bool ParseXml(const uint8_t* data, size_t size, wxXmlDocument* doc);

// The document as the program writes it.
std::string XmlBytes(const wxXmlDocument& doc);

// Takes structured values off the front of an input; a drained input gives
// zeros and empty texts, never an error.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  size_t Left() const { return n_; }
  uint8_t Byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t U32() { return static_cast<uint32_t>(U16()) | static_cast<uint32_t>(U16()) << 16; }
  // Up to `n` bytes.
  std::vector<uint8_t> Bytes(size_t n) {
    if (n > n_) n = n_;
    std::vector<uint8_t> out(p_, p_ + n);
    p_ += n;
    n_ -= n;
    return out;
  }
  // A text whose length comes first (one byte).
  std::string ShortText() {
    const std::vector<uint8_t> b = Bytes(Byte());
    return std::string(b.begin(), b.end());
  }
  std::vector<uint8_t> Rest() { return Bytes(n_); }

 private:
  const uint8_t* p_;
  size_t n_;
};

}  // namespace vemofuzz

// The targets, one per source file <name>_fuzz.cpp.
void FuzzFilterXml(const uint8_t* data, size_t size);
void FuzzSourcePanel(const uint8_t* data, size_t size);
void FuzzCommandPanel(const uint8_t* data, size_t size);
void FuzzGraphPanel(const uint8_t* data, size_t size);
void FuzzTrigger(const uint8_t* data, size_t size);
void FuzzHexText(const uint8_t* data, size_t size);
void FuzzTableFile(const uint8_t* data, size_t size);
void FuzzDriverConfig(const uint8_t* data, size_t size);
void FuzzSerialFramer(const uint8_t* data, size_t size);
void FuzzUdpRead(const uint8_t* data, size_t size);
void FuzzEthernetRead(const uint8_t* data, size_t size);
void FuzzLayoutIni(const uint8_t* data, size_t size);
void FuzzSettingsFile(const uint8_t* data, size_t size);

#ifdef VEMO_FUZZ_MAIN
#define VEMO_FUZZ_ENTRY(fn)                                                   \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                        \
    vemofuzz::InitOnce();                                                     \
    return 0;                                                                 \
  }                                                                           \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {   \
    fn(data, size);                                                           \
    return 0;                                                                 \
  }
#else
#define VEMO_FUZZ_ENTRY(fn)
#endif
