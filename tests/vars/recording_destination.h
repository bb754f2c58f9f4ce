#pragma once
// RecordingDestination: a variable destination that keeps its own list the
// way the displays do and records every call it gets ("add 3@1" = variable
// id 3 inserted at 1, "remove 0", "swap 0 1", "update 2").
#include <wx/string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "iface/iface_mux.h"
#include "vars/variable.h"

namespace vemotest {

class RecordingDestination : public VarDestination {
 public:
  RecordingDestination(const wxString& name, IfaceMux* mux)
      : name_(name), client_(mux->NewClient(CLIENT_RX | CLIENT_LOOP, name)) {
    client_->SetQueueSize(64);
  }
  virtual ~RecordingDestination() = default;

  wxString GetName() override { return name_; }
  void AddVar(Variable* var, int index) override {
    calls.push_back("add " + std::to_string(var->id) + "@" + std::to_string(index));
    vars.Insert(var, index);
  }
  void RemoveVar(int index) override {
    calls.push_back("remove " + std::to_string(index));
    vars.RemoveAt(index);
  }
  void SwapVars(int a, int b) override {
    calls.push_back("swap " + std::to_string(a) + " " + std::to_string(b));
    vars.Swap(a, b);
  }
  void RemoveAllVars() override {
    calls.push_back("remove all");
    vars.Clear();
  }
  void UpdateVar(int index) override { calls.push_back("update " + std::to_string(index)); }
  IfaceClient* GetClient() override { return client_.get(); }

  // The ids of the list, in order.
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (int i = 0; i < vars.GetCount(); ++i) ids.push_back(vars.Item(i)->id);
    return ids;
  }
  // The calls since the last Take.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  VarsArr vars;
  std::vector<std::string> calls;

 private:
  wxString name_;
  std::unique_ptr<IfaceClient> client_;
};

}  // namespace vemotest
