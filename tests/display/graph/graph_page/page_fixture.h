#pragma once
// The graph page in a real frame under X, with its own multiplexer and two
// variables read from one packet: "Temp" (byte 1, red, the "Y 1" member of
// XY pair 1) and "Press" (byte 2, blue, its "X 1" member). Packets whose
// byte 0 is 0xA5 are routed to the page once per variable, as the source
// editor's filters route them.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include <functional>
#include <memory>
#include <string>

#include "display/graph/graph_panel.h"
#include "display/graph/graph_wrapper.h"
#include "iface/data_filter.h"
#include "iface/iface_mux.h"
#include "tests/support/gui_util.h"
#include "vars/variable.h"

namespace vemotest {

constexpr uint8_t kMarker = 0xA5;
constexpr uint32_t kTempRgb = 0xFF0000, kPressRgb = 0x0000FF;

class GraphPageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    wxInitAllImageHandlers();
    // The multiplexer lives as long as the process, as the program's does.
    if (mux == nullptr) mux = new IfaceMux;
    frame = new wxFrame(nullptr, wxID_ANY, "Graph", wxPoint(0, 0), wxSize(900, 700));
    page = new GraphWrapper(frame, wxPoint(0, 0), frame->GetClientSize(), mux);
    frame->Show();
    Pump(200);
    const struct {
      const char* name;
      int pos;
      uint32_t rgb;
      bool yMember;
    } defs[2] = {{"Temp", 1, kTempRgb, true}, {"Press", 2, kPressRgb, false}};
    for (int i = 0; i < 2; ++i) {
      vars[i].name = defs[i].name;
      vars[i].id = 101 + i;
      vars[i].pos = defs[i].pos;
      vars[i].colour = static_cast<int32_t>(defs[i].rgb);
      vars[i].xyPair = 0;
      vars[i].xyAxisY = defs[i].yMember;
      page->AddVar(&vars[i], i);
      Sieve* s = filters[i].AddSieve();
      s->pos = 0;
      s->len = 1;
      s->mask = 0xFF;
      s->val = kMarker;
      filters[i].tag_onpass = true;
      filters[i].tag_onpass_v = vars[i].id;
      filters[i].dest = page->GetClient();
      mux->AddFilter(&filters[i]);
    }
  }
  void TearDown() override {
    page->Stop();
    for (Filter& f : filters) mux->RemoveFilter(&f);
    frame->Destroy();
    Pump(50);
  }

  // The page's settings element read from text, as the settings loader
  // hands it over.
  void LoadSettings(const std::string& attributes) {
    wxStringInputStream in("<graphpanel " + wxString(attributes) + "/>");
    wxXmlDocument doc;
    ASSERT_TRUE(doc.Load(in));
    page->LoadXml(doc.GetRoot());
  }
  std::string SavedSettings() {
    wxXmlNode e(wxXML_ELEMENT_NODE, "graphpanel");
    page->SaveXml(&e);
    std::string s;
    for (wxXmlAttribute* a = e.GetAttributes(); a != nullptr; a = a->GetNext())
      s += a->GetName().ToStdString() + "=" + a->GetValue().ToStdString() + " ";
    return s;
  }
  // Pumps the GUI until `pred` holds or `ms` pass.
  template <typename Pred>
  bool PumpUntil(Pred pred, int ms = 30000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (pred()) return true;
      Pump(20);
    }
    return pred();
  }

  static IfaceMux* mux;
  wxFrame* frame = nullptr;
  GraphWrapper* page = nullptr;
  Variable vars[2];
  Filter filters[2];
};

inline IfaceMux* GraphPageFixture::mux = nullptr;

}  // namespace vemotest
