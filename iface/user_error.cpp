/*
 * Routes user messages through a process-wide sink and falls back to standard error separately for
 * each function the sink leaves null, so a sink may offer only one of the two forms.
 */
#include "iface/user_error.h"

#include <cstdio>

namespace {

UserErrorSink g_sink;

void ToStderr(const wxString& message) {
  std::fprintf(stderr, "%s\n", static_cast<const char*>(message.utf8_str()));
}

}  // namespace

void SetUserErrorSink(const UserErrorSink& sink) { g_sink = sink; }

void ShowUserError(const wxString& message, wxWindow* parent) {
  if (g_sink.show != nullptr) {
    g_sink.show(message, parent);
  } else {
    ToStderr(message);
  }
}

void PostUserError(const wxString& message, wxWindow* parent) {
  if (g_sink.post != nullptr) {
    g_sink.post(message, parent);
  } else {
    ToStderr(message);
  }
}
