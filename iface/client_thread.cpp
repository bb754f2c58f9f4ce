#include "iface/client_thread.h"

#include <cstdio>

#include <wx/utils.h>

#include "iface/iface_mux.h"

ClientThread::ClientThread() : wxThread(wxTHREAD_JOINABLE) {}

ClientThread::~ClientThread() { EndThread(); }

void ClientThread::Activate() {
  active.store(true);
  if (notStarted) {
    if (Run() == wxTHREAD_NO_ERROR) notStarted = false;
    return;
  }
  if (ownerHoldsGate) {
    ownerHoldsGate = false;
    gate.Unlock();
  }
  if (IsPaused()) Resume();
}

void ClientThread::Deactivate() {
  if (notStarted || ended || ownerHoldsGate) return;
  active.store(false);
  // The thread may be waiting for a packet with the gate held: wake it so
  // the pause does not wait out the 250 ms.
  if (client != nullptr) client->Wake();
  gate.Lock();
  ownerHoldsGate = true;
  Pause();
}

void ClientThread::EndThread() {
  if (notStarted || ended) return;
  ended = true;
  stopRequest.store(true);
  active.store(false);
  if (ownerHoldsGate) {
    ownerHoldsGate = false;
    gate.Unlock();
  }
  if (IsPaused()) Resume();
  if (client != nullptr) client->Wake();
  Wait();
}

wxThread::ExitCode ClientThread::Entry() {
  IfaceClient* const c = client;
  const std::string name = c != nullptr ? std::string(c->GetName().utf8_str()) : std::string();
  if (c != nullptr) buffer.ResizeBuffer(c->GetMux()->GetMaxPacketSize());
  void* const id = reinterpret_cast<void*>(GetId());
  std::fprintf(stderr, "Client Thread %p, on behalf of %s: on-line\n", id, name.c_str());

  const bool receives = c != nullptr && c->Receives();
  for (;;) {
    bool idle = true;
    if (active.load() && receives && gate.TryLock() == wxMUTEX_NO_ERROR) {
      idle = false;
      // Pop copies the bytes (growing the buffer for a packet longer than it)
      // and releases the ring mutex before OnPacket runs.
      if (c->Pop(&buffer))
        OnPacket(buffer.data, buffer.len, buffer.ifaceIndex, buffer.direction, buffer.timestamp, buffer.tag);
      gate.Unlock();
    }
    if (TestDestroy() || stopRequest.load()) break;
    if (idle) wxMilliSleep(active.load() && receives ? 0 : 1);
  }
  std::fprintf(stderr, "Client Thread %p, on behalf of %s: off-line\n", id, name.c_str());
  return static_cast<ExitCode>(0);
}
