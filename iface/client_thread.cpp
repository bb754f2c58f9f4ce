#include "iface/client_thread.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "iface/iface_mux.h"

ClientThread::~ClientThread() { EndThread(); }

void ClientThread::Notify() {
  { std::lock_guard<std::mutex> lock(pauseMutex); }
  resume.notify_all();
}

void ClientThread::Activate() {
  if (ended) return;
  active.store(true);
  if (notStarted) {
    try {
      thread = std::thread(&ClientThread::Entry, this);
      notStarted = false;
    } catch (const std::system_error&) {
      active.store(false);
    }
    return;
  }
  Notify();
}

void ClientThread::Deactivate() {
  if (notStarted || ended) return;
  active.store(false);
  // The thread may be waiting for a packet under the gate: wake it so the
  // pause does not wait out the 250 ms.
  if (client != nullptr) client->Wake();
  // Taking the gate waits for a delivery in progress; the thread re-checks
  // `active` under the gate, so none starts after this.
  std::lock_guard<std::mutex> wait(gate);
}

int ClientThread::DeliverQueued() {
  if (client == nullptr || !client->Receives() || active.load()) return 0;
  int n = 0;
  while (client->Pop(&buffer, 0)) {
    OnPacket(buffer.data, buffer.len, buffer.ifaceIndex, buffer.direction, buffer.timestamp, buffer.tag);
    ++n;
  }
  return n;
}

void ClientThread::EndThread() {
  if (notStarted || ended) return;
  ended = true;
  stopRequest.store(true);
  active.store(false);
  if (client != nullptr) client->Wake();
  Notify();
  thread.join();
}

void ClientThread::Entry() {
  IfaceClient* const c = client;
  const std::string name = c != nullptr ? std::string(c->GetName().utf8_str()) : std::string();
  if (c != nullptr) buffer.ResizeBuffer(c->GetMux()->GetMaxPacketSize());
  const void* const id = this;
  std::fprintf(stderr, "Client Thread %p, on behalf of %s: on-line\n", id, name.c_str());

  const bool receives = c != nullptr && c->Receives();
  while (!stopRequest.load()) {
    if (active.load() && receives) {
      std::lock_guard<std::mutex> delivering(gate);
      // Pop copies the bytes (growing the buffer for a packet longer than it)
      // and releases the ring mutex before OnPacket runs.
      if (active.load() && c->Pop(&buffer, 250, batchMs))
        OnPacket(buffer.data, buffer.len, buffer.ifaceIndex, buffer.direction, buffer.timestamp, buffer.tag);
      continue;
    }
    // Paused (or without a ring): sleep until Activate or EndThread.
    std::unique_lock<std::mutex> lock(pauseMutex);
    resume.wait(lock, [this, receives] { return stopRequest.load() || (active.load() && receives); });
  }
  std::fprintf(stderr, "Client Thread %p, on behalf of %s: off-line\n", id, name.c_str());
}
