#pragma once
// The settings file's own elements: the four window switches of `general` and
// the interface list `ifaces`, and the document as bytes. The other elements
// belong to the pages that write them.
#include <wx/string.h>

#include <string>
#include <vector>

class wxXmlDocument;
class wxXmlNode;

namespace vemo::app {

// The window switches a settings file stores.
struct GeneralSwitches {
  bool xyEnabled = false;
  bool showAdvanced = true;
  bool numEnabled = true;
  bool rolling = false;
};

// Adds xy_enabled, show_advanced, num_enabled, rolling (in this order), each
// "1" or "0".
void SaveGeneral(wxXmlNode* general, const GeneralSwitches& s);

// Which switches a `general` element gave.
struct GeneralFound {
  bool showAdvanced = false;
  bool xyEnabled = false;
  bool numEnabled = false;
  bool rolling = false;
};

// Reads the switches into `s`. `show_advanced` is its text's leading decimal
// number (blanks and a sign first; 0 hides the advanced pages); the others
// are on exactly when their text is "1". A missing attribute, or a
// `show_advanced` text without a number, keeps that switch as it is.
GeneralFound LoadGeneral(const wxXmlNode* general, GeneralSwitches* s);

// One interface as the settings file stores it: its name and its
// "<driver name>:<config text>".
struct IfaceText {
  wxString name;
  wxString config;
};

// An `interface` element with `name` and `config`, in this order.
wxXmlNode* MakeIfaceNode(const IfaceText& iface);

// The interfaces of an `ifaces` element, in order: every element child
// (whatever its name) with a `config` attribute; one without a `name` gets an
// empty name, one without `config` gives no interface. Comments and text are
// not interfaces.
std::vector<IfaceText> LoadIfaceTexts(const wxXmlNode* ifaces);

// The document as the file holds it: UTF-8 with the XML declaration,
// indented by two spaces per level. A character that XML 1.0 cannot hold
// (a control character typed or pasted into a name, a NUL) is written as
// U+FFFD, so the file always loads again.
std::string DocumentBytes(const wxXmlDocument& doc);

// Elements nested deeper than this are refused before any tree is built.
// The program's own files nest a handful of levels; a document nested tens
// of thousands deep would crash the program when its tree is freed (the
// toolkit frees it recursively), at every start, if it were read.
constexpr int kMaxSettingsDepth = 256;

// How deeply the elements of `bytes` nest, counted without building a tree
// and stopping past `limit` (comments, CDATA sections, processing
// instructions and declarations do not count; a well-formed document gives
// its exact depth, anything else at most a larger figure).
int ElementDepth(const std::string& bytes, int limit);

// Parses the bytes of a settings file; false when they are not well-formed
// XML with a root element, or nest deeper than kMaxSettingsDepth. Then
// `why` (when given) says why: the XML reader's own message ("XML parsing
// error: 'mismatched tag' at line 3"), which then does not go to the
// toolkit's log, or "its elements nest deeper than 256 levels".
bool ParseDocument(const std::string& bytes, wxXmlDocument* doc, wxString* why = nullptr);

}  // namespace vemo::app
