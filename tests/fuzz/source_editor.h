#pragma once
// The source editor with what the main window gives it: a multiplexer with
// two UDP interfaces (never opened) and the three destinations in their
// order ("Led", "Graph", "Log"). Shared by the fuzz target and the program
// that writes its seeds.
#include <memory>

#include "iface/iface_mux.h"
#include "iface/udp/udp_iface.h"
#include "tests/vars/recording_destination.h"
#include "vars/source_model.h"

namespace vemotest {

struct SourceEditor {
  SourceEditor() {
    a.name = "udp a";
    b.name = "udp b";
    mux.AddRemoveIface(&a, true);
    mux.AddRemoveIface(&b, true);
    model = std::make_unique<SourceModel>(&mux);
    for (auto* d : {&led, &graph, &log}) model->AddDestination(d);
    model->RefreshSources();
  }
  ~SourceEditor() {
    model.reset();
    mux.AddRemoveIface(&a, false);
    mux.AddRemoveIface(&b, false);
  }
  SourceEditor(const SourceEditor&) = delete;
  SourceEditor& operator=(const SourceEditor&) = delete;

  IfaceMux mux;
  UdpIface a, b;
  RecordingDestination led{"Led", &mux}, graph{"Graph", &mux}, log{"Log", &mux};
  std::unique_ptr<SourceModel> model;
};

}  // namespace vemotest
