// The "trigger" element of the settings file: written, read back from a real
// file, and read from damaged or hand-edited elements.
#include <gtest/gtest.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "display/graph/trigger.h"

namespace {

// Parses `<trigger .../>` text and loads it into a copy of `start`.
Trigger LoadFrom(const std::string& element, Trigger start = Trigger()) {
  // The root wrapper makes the element the root's first child, which is the node handed to LoadXml
  // below.
  wxStringInputStream in("<?xml version=\"1.0\"?><VemoConf>" + wxString(element) + "</VemoConf>");
  wxXmlDocument doc;
  // EXPECT, since ASSERT macros return without a value and cannot be used in a function that
  // returns a Trigger.
  EXPECT_TRUE(doc.Load(in)) << element;
  // `start` is a by-value parameter, so callers can reuse one starting record for many cases.
  start.LoadXml(doc.GetRoot()->GetChildren());
  return start;
}

TEST(TriggerXml, DefaultsOfTheRecord) {
  const Trigger t;
  EXPECT_EQ(t.value, 0);
  EXPECT_EQ(t.position, 0);
  EXPECT_EQ(t.variable, 0);
  EXPECT_FALSE(t.en);
  EXPECT_FALSE(t.slope_falling);
  EXPECT_TRUE(t.slope_rising);
}

TEST(TriggerXml, AttributesInOrder) {
  Trigger t;
  t.en = true;
  t.value = -1234;
  t.position = 5000;
  t.variable = 3;
  t.slope_falling = true;
  t.slope_rising = false;
  wxXmlNode e(wxXML_ELEMENT_NODE, "trigger");
  t.SaveXml(&e);
  std::string seen;
  // Walks the attribute list in stored order, so the expected string pins names, order and the 1/0
  // form of the switches together.
  for (wxXmlAttribute* a = e.GetAttributes(); a != nullptr; a = a->GetNext())
    seen += (a->GetName() + "=" + a->GetValue() + " ").ToStdString();
  EXPECT_EQ(seen, "en=1 value=-1234 position=5000 variable=3 slope_falling=1 slope_rising=0 ");
}

TEST(TriggerXml, RoundTripThroughAFile) {
  // The process id keeps test runs going on at the same time from writing to each other's file.
  const std::string path = std::filesystem::temp_directory_path() / ("vemo-trigger-" + std::to_string(getpid()));
  // The first record keeps its defaults; the others cover the position limit, both int32 extremes
  // and each combination of slopes other than both off.
  Trigger records[4];
  records[1].en = true;
  records[1].value = -16777215;
  records[1].position = 16777215;
  records[1].variable = 7;
  records[1].slope_falling = true;
  records[2].value = 2147483647;
  records[2].variable = -1;  // "no variable", as the dialog gives it back
  records[2].slope_rising = false;
  // Written as a subtraction because 2147483648 does not fit an int, so the minimum has no plain
  // int literal.
  records[3].value = -2147483647 - 1;
  records[3].slope_falling = records[3].slope_rising = true;
  for (const Trigger& t : records) {
    wxXmlDocument doc;
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "VemoConf");
    // The document owns its root and the root owns its children, so neither node is deleted here.
    doc.SetRoot(root);
    auto* e = new wxXmlNode(wxXML_ELEMENT_NODE, "trigger");
    root->AddChild(e);
    t.SaveXml(e);
    ASSERT_TRUE(doc.Save(path));
    wxXmlDocument back;
    ASSERT_TRUE(back.Load(path));
    Trigger loaded;
    loaded.value = 99;  // every field is overwritten
    // Starts as the opposite of the saved switch, so a load that skipped `en` would fail the
    // comparison for every record.
    loaded.en = !t.en;
    loaded.LoadXml(back.GetRoot()->GetChildren());
    EXPECT_TRUE(loaded == t) << t.value << " " << t.position << " " << t.variable;
  }
  std::remove(path.c_str());
}

TEST(TriggerXml, MissingAttributesKeepTheCurrentValues) {
  // All of these differ from the defaults, so a load that reset missing fields instead of keeping
  // them would be noticed.
  Trigger start;
  start.value = 40;
  start.position = 300;
  start.variable = 2;
  start.slope_falling = true;
  start.slope_rising = false;
  // Only "en" present: nothing takes its text.
  const Trigger t = LoadFrom("<trigger en=\"1\"/>", start);
  EXPECT_TRUE(t.en);
  EXPECT_EQ(t.value, 40);
  EXPECT_EQ(t.position, 300);
  EXPECT_EQ(t.variable, 2);
  EXPECT_TRUE(t.slope_falling);
  EXPECT_FALSE(t.slope_rising);
  // An element without attributes changes nothing at all.
  EXPECT_TRUE(LoadFrom("<trigger/>", start) == start);
}

TEST(TriggerXml, NumberTexts) {
  Trigger start;
  start.value = 40;
  start.variable = 2;
  // Leading blanks and a sign are accepted and reading stops at the first character that is not a
  // digit: "12abc" gives 12, "0x10" gives 0 and "1.5" gives 1. Text with no leading number, or one
  // outside int32, leaves the field as it was, which the table shows as 40.
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"12abc", 12},          {"  -7", -7},         {"+5", 5},
      {"abc", 40},            {"", 40},             {"- 3", 40},
      {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
      {"2147483648", 40},     {"99999999999999999999", 40},
      {"0x10", 0},            {"1.5", 1},
  };
  for (const auto& c : cases) {
    const Trigger t = LoadFrom(std::string("<trigger value=\"") + c.text + "\" variable=\"" + c.text + "\"/>", start);
    EXPECT_EQ(t.value, c.value) << "'" << c.text << "'";
    // `variable` starts at 2, not 40, so a table value of 40 means "text rejected" and maps to 2:
    // "abc" leaves value 40 and variable 2.
    EXPECT_EQ(t.variable, c.value == 40 ? 2 : c.value) << "'" << c.text << "'";
  }
  // A malformed value does not leak into the following missing position.
  const Trigger t = LoadFrom("<trigger value=\"x\"/>", start);
  EXPECT_EQ(t.value, 40);
  EXPECT_EQ(t.position, 0);
}

TEST(TriggerXml, PreTriggerTimeClampedIntoRange) {
  Trigger start;
  start.position = 100;
  // A readable number outside 0 to 16777215 moves to the nearer limit, so "-1" gives 0 and
  // "16777216" gives 16777215. Unreadable text is not clamped but keeps the starting 100.
  const struct {
    const char* text;
    int32_t position;
  } cases[] = {
      {"-1", 0}, {"-2147483648", 0}, {"16777215", 16777215}, {"16777216", 16777215}, {"2147483647", 16777215},
      {"250", 250}, {"junk", 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LoadFrom(std::string("<trigger position=\"") + c.text + "\"/>", start).position, c.position) << c.text;
}

TEST(TriggerXml, SwitchesAreOnOnlyForOne) {
  Trigger start;
  // Both switches start on, so the false cases prove that any present text other than exactly "1"
  // turns them off, even "01" or " 1". That differs from a missing attribute, which keeps the
  // current state.
  start.en = true;
  start.slope_rising = true;
  const struct {
    const char* text;
    bool on;
  } cases[] = {{"1", true}, {"0", false}, {"true", false}, {"01", false}, {"", false}, {" 1", false}};
  for (const auto& c : cases) {
    const Trigger t = LoadFrom(std::string("<trigger en=\"") + c.text + "\" slope_rising=\"" + c.text + "\"/>", start);
    EXPECT_EQ(t.en, c.on) << c.text;
    EXPECT_EQ(t.slope_rising, c.on) << c.text;
  }
}

TEST(TriggerXml, NullElementIsIgnored) {
  Trigger t;
  // A non-default value, so a record reset by the null call would not pass for an untouched one.
  t.value = 5;
  t.LoadXml(nullptr);
  EXPECT_EQ(t.value, 5);
}

}  // namespace
