#pragma once
// The source editor's bookkeeping that the displays rely on: every
// destination holds exactly the variables of the rows that name it, in row
// order. Fails the target `name` otherwise; then empties each destination's
// record of calls. Header-only.
#include <initializer_list>
#include <string>

#include "tests/fuzz/fuzz_target.h"
#include "tests/vars/recording_destination.h"
#include "vars/source_model.h"

namespace vemofuzz {

inline void CheckDestinations(SourceModel& m, std::initializer_list<vemotest::RecordingDestination*> destinations,
                              const char* name, const char* when) {
  for (vemotest::RecordingDestination* d : destinations) {
    VarsArr expected;
    m.GetVarsForDestination(expected, d);
    bool same = expected.GetCount() == d->vars.GetCount();
    for (int i = 0; same && i < expected.GetCount(); ++i) same = expected.Item(i) == d->vars.Item(i);
    if (!same) Fail(name, std::string(when) + ": destination " + d->GetName().ToStdString() + " out of step");
    d->Take();
  }
}

}  // namespace vemofuzz
