#include "tests/fuzz/fuzz_target.h"

#include <wx/init.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include <cstdio>
#include <cstdlib>

#include "app/settings/settings_xml.h"

namespace vemofuzz {

void Fail(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::abort();
}

void InitOnce() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // Lives for the whole process: libFuzzer never returns to a caller that
  // could end it.
  static wxInitializer* wx = new wxInitializer();
  if (!wx->IsOk()) Fail("fuzz", "wxWidgets did not initialise");
  wxLog::EnableLogging(false);
}

bool ParseXml(const uint8_t* data, size_t size, wxXmlDocument* doc) {
  return vemo::app::ParseDocument(std::string(reinterpret_cast<const char*>(data), size), doc);
}

std::string XmlBytes(const wxXmlDocument& doc) { return vemo::app::DocumentBytes(doc); }

}  // namespace vemofuzz
