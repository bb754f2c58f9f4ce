#include "display/log/logger.h"

#include <wx/log.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "iface/iface_mux.h"
#include "iface/user_error.h"

Logger::Logger(wxWindow* parent, IfaceMux* mux_) : mux(mux_), parentWindow(parent) {
  client = mux->NewClient(CLIENT_RX, GetName());
  client->SetQueueSize(8192);
  SetBatchDelay(kDisplayBatchMs);  // rows go to a buffered file: packets are taken in batches
}

Logger::~Logger() {
  Stop();
  EndThread();  // before its client goes: the thread reads it while it runs
  delete client;
  client = nullptr;
  RemoveAllVars();
}

void Logger::AddVar(Variable* var, int index) {
  vars.Insert(var, index);
  ++count;
}

void Logger::RemoveVar(int index) {
  if (index < 0 || index >= count) return;
  vars.RemoveAt(index);
  --count;
}

void Logger::SwapVars(int a, int b) { vars.Swap(a, b); }

void Logger::RemoveAllVars() {
  while (count > 0) RemoveVar(0);
}

void Logger::SetFileName(const wxString& path) { fileName = path; }

int Logger::Start() {
  if (started) return 0;
  if (count == 0) return 0;
  try {
    updated.assign(static_cast<size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    return -2;
  }
  errorReported = false;
  writeFailed = false;
  if (!file.Open(fileName)) {
    Release();
    ShowUserError(StartErrorText(wxString::FromUTF8(file.openError())), parentWindow);
    return -1;
  }
  file.WriteHeader(vars);
  if (!file.Flush()) {
    // The run never began: the start's own error, not the one of a run cut
    // short (a full disk here leaves an empty file behind).
    errorReported = true;
    ShowUserError(StartErrorText(wxSysErrorMsgStr(static_cast<unsigned long>(file.error()))), parentWindow);
    Release();
    return -1;
  }
  client->Clear();
  droppedAtStart = client->DroppedCount();
  if (mux->Subscribe(client) != 0) {
    Release();
    return -1;
  }
  started = true;
  firstRow = true;
  rowOpen = false;
  Activate();
  return 0;
}

void Logger::Stop() {
  if (!started) return;
  mux->Unsubscribe(client);
  Deactivate();  // waits for an OnPacket in progress
  // What the log received before the stop is written, not left in the
  // queue for the next start to clear.
  DeliverQueued();
  if (rowOpen) WriteRow(rowTs);
  if (!file.Close()) ReportWriteError();
  Release();
  started = false;
  if (const uint64_t lost = LostCount(); lost > 0) {
    std::fprintf(stderr, "Data log %s: %llu packets dropped, the log did not keep up\n",
                 static_cast<const char*>(fileName.utf8_str()), static_cast<unsigned long long>(lost));
  }
}

uint64_t Logger::LostCount() const { return client->DroppedCount() - droppedAtStart; }

void Logger::Release() {
  file.Close();
  std::vector<uint8_t>().swap(updated);
}

void Logger::OnPacket(const uint8_t* data, int len, int, int, uint64_t timestamp, int tag) {
  if (len == 0) return;
  const int n = std::min(count, static_cast<int32_t>(updated.size()));
  for (int i = 0; i < n; ++i) {
    Variable* v = vars[i];
    if (v->id != tag) continue;
    // The row collected so far ends here when this packet has another
    // timestamp or brings a variable already in it; it carries the
    // timestamp of its own values.
    if (rowOpen && (updated[static_cast<size_t>(i)] != 0 || timestamp != rowTs)) WriteRow(rowTs);
    if (!rowOpen) {
      rowTs = timestamp;
      rowOpen = true;
    }
    v->Extract(data, len);  // a failed extraction keeps the previous value
    updated[static_cast<size_t>(i)] = 1;
  }
}

void Logger::WriteRow(uint64_t stamp) {
  if (firstRow) {
    baseTs = stamp;
    firstRow = false;
  }
  file.WriteRow(stamp - baseTs, vars);
  std::fill(updated.begin(), updated.end(), 0);
  rowOpen = false;
  if (file.failed()) ReportWriteError();
}

bool Logger::WriteFailed() const { return writeFailed.load(std::memory_order_relaxed); }

wxString Logger::StartErrorText(const wxString& why) const {
  return wxString::Format("Unable to open file for data log %s: %s", fileName, why);
}

wxString Logger::WriteErrorText() const {
  return wxString::Format("Unable to write the data log %s: %s\nThe rows written before are kept; no more rows "
                          "are logged in this run.",
                          fileName, wxSysErrorMsgStr(static_cast<unsigned long>(file.error())));
}

void Logger::ReportWriteError() {
  if (errorReported || !file.failed()) return;
  errorReported = true;
  writeFailed.store(true, std::memory_order_relaxed);
  PostUserError(WriteErrorText(), parentWindow);
}
