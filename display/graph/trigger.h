#pragma once
// Trigger: the level-trigger settings of the time graph (a plain record),
// and its "trigger" element in the settings file.
//
// The main window owns one record, edits it in TriggerDialog and hands copies
// to the graph page; the level test itself is the graph page's.
#include <cstdint>

class wxXmlNode;

struct Trigger {
  // The range the pre-trigger time is kept in (the dialog's range too).
  static constexpr int32_t kMaxPosition = 16777215;

  int32_t value = 0;     // level, in the units of the variable's value
  int32_t position = 0;  // pre-trigger time in interface timestamp units
  int32_t variable = 0;  // index among the graph's variables
  bool en = false;       // active
  bool slope_falling = false;
  bool slope_rising = true;

  // Adds en, value, position, variable, slope_falling, slope_rising (in this
  // order) to `e`: "1"/"0" for the switches, decimal numbers.
  void SaveXml(wxXmlNode* e) const;

  // Reads the attributes back. A switch is on exactly when its text is "1".
  // A number is read from the start of its text (blanks and a sign allowed,
  // the rest after the digits ignored). A missing attribute, a number text
  // without leading digits or a number outside 32 bits keeps that field's
  // current value; the pre-trigger time is clamped into 0..kMaxPosition.
  void LoadXml(const wxXmlNode* e);

  bool operator==(const Trigger& o) const {
    return value == o.value && position == o.position && variable == o.variable && en == o.en &&
           slope_falling == o.slope_falling && slope_rising == o.slope_rising;
  }
};
