#pragma once
// CmdParamSource: what a command parameter patches, without its window: the
// value source parsed from the item's text, its kind, the parameter's range,
// and the colour change a value asks for.
//
// Threads: the GUI thread owns the object (through its item) and calls
// Reparse and SetRange; the periodic tick evaluates it through GetValue on
// the timer thread. The command panel's mutex serialises Reparse and every
// GetValue (one source is never evaluated by two threads at once nor
// replaced while evaluated). The range and the kind are atomics, so reading
// them never races with the GUI thread. The colour request is an atomic
// slot: GetValue leaves a request there instead of touching a window, and
// the GUI thread takes it with TakeColourRequest and applies it.
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "vars/patch_value.h"

namespace vemo::app {

// Colours of the item's value text, 0xRRGGBB.
struct ValueColours {
  uint32_t text;
  uint32_t background;
};
// The colours for a source of `kind` whose value is, or is not, out of the
// range: text grey (none), red (invalid), black (constant), green (file),
// blue (formula); background red when out of range, except for "NONE".
ValueColours ColoursFor(int kind, bool outOfRange);

class CmdParamSource {
 public:
  CmdParamSource(int32_t rangeMax, int32_t rangeMin) : rangeMin(rangeMin), rangeMax(rangeMax) {}

  // Parses `text` into the value source and returns the kind (PatchKind).
  // Drops a colour request left by an evaluation of the old source.
  int Reparse(const wxString& text);

  // The value to patch at `t` (microseconds): the source's value (0 for an
  // invalid source) clamped to [rangeMin, rangeMax], so with rangeMin >
  // rangeMax it is always rangeMax. Formula failures (INT64_MIN) are clamped
  // like every other value. Leaves a colour request when the source is
  // invalid or its value lies outside the range, and returns whether it did.
  int64_t GetValue(uint64_t t, bool* colourRequested = nullptr);

  // Takes the pending colour request: true with the kind and the
  // out-of-range flag to show, false when none is pending.
  bool TakeColourRequest(int* kind, bool* outOfRange);

  void SetRange(int32_t max, int32_t min) {
    rangeMax.store(max);
    rangeMin.store(min);
  }
  int Kind() const { return kind.load(); }

  // Why the source is invalid (kind PATCH_INVALID), for the user; empty for
  // a valid one. Set by Reparse (GUI thread).
  std::string Problem() const { return problem; }

  PatchValue value;  // no expression and constant 0 at construction
  std::atomic<int> kind{PATCH_CONSTANT};
  std::atomic<int32_t> rangeMin;
  std::atomic<int32_t> rangeMax;

 private:
  std::string problem;
  static constexpr int kNoRequest = -1;
  std::atomic<int> colourRequest{kNoRequest};  // kind | (outOfRange << 8)
};

}  // namespace vemo::app
