#pragma once
// GraphSettings: the graph page's settings that the settings file keeps in
// its "graphpanel" element, and the rules that read them back.
//
// Attributes, written in this order: xscale (the time base in µs, "%lu"),
// yminscale, ymaxscale (the value axis), xyptsz (XY point size), bufsz (the
// XY points buffer size), xybufsz (the rolling history size in µs), fps.
// The names bufsz and xybufsz hold these crossed meanings in every file
// written so far; the reader keeps the same mapping.
//
// Plain data; GUI thread only.
#include <cstdint>

class wxXmlNode;

struct GraphSettings {
  // The range of the buffer-size dialog; the rolling history may also be 0
  // (no history beyond the time base, the start value).
  static constexpr int32_t kMinBuffer = 5;
  static constexpr int32_t kMaxBuffer = 16777215;
  static constexpr int32_t kMaxFps = 25;

  uint32_t timeBase = 50000;
  int32_t ymin = 0;
  int32_t ymax = 1;
  int32_t xyPointSize = 1;
  int32_t xyBufferSize = 1000;
  int32_t historySize = 0;
  int32_t fps = kMaxFps;

  void SaveXml(wxXmlNode* e) const;

  // Reads the attributes of a "graphpanel" element over the current values:
  // - a missing attribute, or one whose text does not begin with a number
  //   (blanks and a sign allowed), keeps the current value; a number outside
  //   32 signed bits keeps it too (xscale: beyond 32 unsigned bits);
  // - fps is taken only when the whole text is a number other than 0, and is
  //   limited to 25;
  // - both buffer sizes are clamped into the dialog's range (the history
  //   into 0..kMaxBuffer), the time base into the slider's;
  // - a value axis whose maximum is not above its minimum is repaired
  //   (RepairYRange).
  // A node that is not an element (text between elements) changes nothing.
  void LoadXml(const wxXmlNode* e);

  // Makes max > min as the Y-scale dialog would: equal ends give
  // max = min + 1 (min = max - 1 at the top of the range), reversed ends
  // are swapped.
  static void RepairYRange(int32_t* max, int32_t* min);
};
