#include "app/sniffer/sniffer_capture.h"

SnifferCapture::SnifferCapture(IfaceMux* mux) : mux_(mux) {
  client = mux_->NewClient(CLIENT_RX | CLIENT_LOOP, "sniffer");
  client->SetQueueSize(kQueueSize);
  SetBatchDelay(kDisplayBatchMs);  // shown once a second: packets are taken in batches
  // No interface, direction or tag test and no byte rules: every packet a
  // reader dispatches and every looped-back send passes.
  catchAll_.pass_match = true;
  catchAll_.dest = client;
  mux_->AddFilter(&catchAll_);
}

SnifferCapture::~SnifferCapture() {
  EndThread();
  mux_->RemoveFilter(&catchAll_);
  delete client;
  client = nullptr;
}

int SnifferCapture::StartCapture() {
  client->Clear();
  if (mux_->Subscribe(client) != 0) return -1;
  CacheNames();
  Activate();
  return 0;
}

void SnifferCapture::StopCapture() {
  mux_->Unsubscribe(client);
  Deactivate();
  client->Clear();  // what is left would be cleared at the next start: give its memory back now
}

void SnifferCapture::ResetCapture() {
  sequence.store(0);
  ring.Clear();
}

void SnifferCapture::CacheNames() {
  const int n = mux_->GetIfaceCount();
  for (int dir = 0; dir < 2; ++dir) {
    names_[dir].clear();
    for (int i = 0; i < n; ++i) names_[dir].push_back(client->GetIfaceDisplayName(i, dir));
  }
}

wxString SnifferCapture::NameOf(int ifaceIndex, int direction) const {
  if ((direction == 0 || direction == 1) && ifaceIndex >= 0 &&
      static_cast<size_t>(ifaceIndex) < names_[direction].size())
    return names_[direction][static_cast<size_t>(ifaceIndex)];
  return client->GetIfaceDisplayName(ifaceIndex, direction);
}

void SnifferCapture::OnPacket(const uint8_t* data, int len, int ifaceIndex, int direction, uint64_t timestamp,
                              int /*tag*/) {
  const uint32_t number = sequence.fetch_add(1) + 1;
  ring.Push(NewSniffedPacket(NameOf(ifaceIndex, direction), direction, timestamp, number, data, len));
}
