/*
 * Evaluates a parameter's value, clamps it to the range and records which colours it calls for.
 * Reparse sets the kind that GetValue acts on; GetValue leaves a request that TakeColourRequest
 * later unpacks for ColoursFor's two arguments.
 */
#include "app/commands/cmd_param_source.h"

namespace vemo::app {

namespace {
constexpr uint32_t kLightGrey = 0xC0C0C0;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;
}  // namespace

ValueColours ColoursFor(int kind, bool outOfRange) {
  switch (kind) {
    case PATCH_NONE: return {kLightGrey, kWhite};
    case PATCH_INVALID: return {kRed, outOfRange ? kRed : kWhite};
    case PATCH_FILE: return {kGreen, outOfRange ? kRed : kWhite};
    case PATCH_FUNCTION: return {kBlue, outOfRange ? kRed : kWhite};
    default: return {kBlack, outOfRange ? kRed : kWhite};
  }
}

int CmdParamSource::Reparse(const wxString& text) {
  const int k = value.Set(text);
  problem = k == PATCH_INVALID ? value.Problem() : std::string();
  kind.store(k);
  colourRequest.store(kNoRequest);
  return k;
}

int64_t CmdParamSource::GetValue(uint64_t t, bool* colourRequested) {
  const int k = kind.load();
  int64_t v = 0;
  if (k != PATCH_INVALID) v = value.exp ? value.exp->Evaluate(t) : value.constant;
  const int64_t lo = rangeMin.load();
  const int64_t hi = rangeMax.load();
  const bool outOfRange = v < lo || v > hi;
  // An invalid source counts as 0, so with a range of 1 to 5 it is also out of range and yields 1.
  const bool request = k == PATCH_INVALID || outOfRange;
  if (request) colourRequest.store(k | (outOfRange ? 0x100 : 0));
  if (colourRequested) *colourRequested = request;
  // The maximum is applied last and wins when the bounds cross: with minimum 5 and maximum 3, a 4
  // becomes 5, then 3.
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

bool CmdParamSource::TakeColourRequest(int* k, bool* outOfRange) {
  // Reads and empties the slot in one step, so a request stored meanwhile is not lost.
  const int r = colourRequest.exchange(kNoRequest);
  if (r == kNoRequest) return false;
  *k = r & 0xFF;
  *outOfRange = (r & 0x100) != 0;
  return true;
}

}  // namespace vemo::app
