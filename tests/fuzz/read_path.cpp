/*
 * Builds filters and variables from the fuzz input, predicts how many copies of a packet the
 * filters will queue and with which last tag, then lets the multiplexer handle the packet and
 * compares the two. The prediction is made before the packet is handed over. Consume then empties
 * the client's ring, so copies of one packet do not mix with those of the next. Filters and ring
 * meet in the one client, which the filters hold as a plain pointer.
 */
#include "tests/fuzz/read_path.h"

#include <wx/string.h>

#include <cstring>

#include "app/sniffer/packet_rows.h"
#include "app/sniffer/sniffed_packet.h"

namespace vemofuzz {

ReadPath::ReadPath(const char* target, Input* in) : target_(target) {
  client_.reset(clientOwner_.NewClient(CLIENT_RX | CLIENT_LOOP, "consumer"));
  client_->SetQueueSize(64);
  clientOwner_.Subscribe(client_.get());
  const int n = in->Byte() % 4;
  for (int i = 0; i < n; ++i) {
    auto f = std::make_unique<Filter>();
    const uint8_t flags = in->Byte();
    f->pass_match = (flags & 1) == 0;
    f->mdir = (flags & 2) != 0;
    f->mdir_val = (flags >> 2) & 1;
    f->tag_onpass = true;
    // The same number as the variable's id below; Consume finds a packet's variable by it.
    f->tag_onpass_v = i + 1;
    f->dest = client_.get();
    const int sieves = (flags >> 3) & 3;
    for (int s = 0; s < sieves; ++s) {
      Sieve* sv = f->AddSieve();
      sv->pos = in->Byte();
      sv->len = in->Byte() % 10;
      sv->mask = static_cast<uint64_t>(in->U32()) << 32 | in->U32();
      sv->val = static_cast<uint64_t>(in->U32()) << 32 | in->U32();
      // An odd byte trims the value to the mask, such as 0x35 with mask 0x0f to 0x05; an even one
      // leaves bits outside it.
      sv->val &= in->Byte() & 1 ? sv->mask : ~uint64_t{0};
      sv->pass_onmatch = (in->Byte() & 1) == 0;
    }
    auto v = std::make_unique<Variable>();
    v->id = i + 1;
    v->SetType(kVarTypeChoice[in->Byte() % 12]);
    v->pos = in->Byte();
    // Never zero.
    v->mask = in->U32() | 1u;
    v->SetExpression(in->Byte() & 1 ? "x" : "x * 2 + -5");
    mux_.AddFilter(f.get());
    filters_.push_back(std::move(f));
    vars_.push_back(std::move(v));
  }
}

ReadPath::~ReadPath() {
  // The multiplexer holds plain pointers, so the filters leave it before they are freed.
  for (auto& f : filters_) mux_.RemoveFilter(f.get());
}

int ReadPath::ExpectedCopies(const PacketRec& rec, int32_t* tag) const {
  // A filter that passes sets the tag before the next one tests it.
  PacketRec probe;
  probe.Borrow(rec.data, rec.len);
  probe.direction = rec.direction;
  probe.ifaceIndex = rec.ifaceIndex;
  probe.tag = rec.tag;
  int copies = 0;
  for (const auto& f : filters_) {
    if (f->Match(probe) != f->pass_match) continue;
    probe.tag = f->tag_onpass_v;
    ++copies;
  }
  *tag = probe.tag;
  return copies;
}

void ReadPath::Deliver(PacketRec* records, int count) {
  for (int r = 0; r < count; ++r) {
    PacketRec& rec = records[r];
    int32_t tag = 0;
    const int copies = ExpectedCopies(rec, &tag);
    // Dispatch gets the record itself and may write to it, so the comparison needs a copy.
    const PacketRec before = rec;
    mux_.Dispatch(&rec, 1);
    Consume(before, copies, tag, true);
  }
}

bool ReadPath::Send(const std::vector<uint8_t>& bytes, int ifaceIndex) {
  PacketRec loop;
  loop.Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
  loop.direction = 1;
  loop.ifaceIndex = ifaceIndex;
  int32_t tag = 0;
  const int copies = ExpectedCopies(loop, &tag);
  if (mux_.Send(bytes.data(), static_cast<int>(bytes.size()), ifaceIndex) != 0) return false;
  // `loop` was given no timestamp, so the time is not compared.
  Consume(loop, copies, tag, false);
  return true;
}

void ReadPath::Consume(const PacketRec& sent, int expectedCopies, int32_t expectedTag, bool knownTime) {
  PacketRec got;
  int copies = 0;
  vemo::app::PayloadText text;
  while (client_->Pop(&got, 0)) {
    ++copies;
    if (got.len != sent.len || (got.len > 0 && std::memcmp(got.data, sent.data, static_cast<size_t>(got.len)) != 0))
      Fail(target_, "a queued packet differs from the one read");
    if (got.direction != sent.direction || got.ifaceIndex != sent.ifaceIndex ||
        (knownTime && got.timestamp != sent.timestamp))
      Fail(target_, "a queued packet lost its direction, interface or time");
    for (const auto& v : vars_) {
      if (v->id != got.tag) continue;
      // Widened so that the sum cannot overflow. Two bytes at position 3 of a 4-byte packet end at
      // 5, so extraction must fail.
      const bool inside = v->pos >= 0 && int64_t{v->pos} + v->type->size <= got.len;
      if ((v->Extract(got.data, got.len) == 0) != inside) Fail(target_, "extraction disagrees with the field's place");
    }
    // The sniffer's text of a long packet is the same loop, longer.
    if (got.len <= 1500) {
      SniffedPacket* s = NewSniffedPacket("udp", got.direction, got.timestamp, 1, got.data, got.len);
      if (s == nullptr) Fail(target_, "no sniffer record");
      // Three characters per byte.
      if (text.Format(*s).length() != static_cast<size_t>(3 * s->len)) Fail(target_, "sniffer text length");
      delete s;
    }
  }
  // The ring holds 64: more copies than that of one packet lose the oldest.
  if (copies != (expectedCopies < 64 ? expectedCopies : 64)) Fail(target_, "copies queued");
  // Relies on the last Pop, which found nothing, leaving the final copy in `got`.
  if (expectedCopies > 0 && got.tag != expectedTag) Fail(target_, "the tag of the last passing filter");
}

}  // namespace vemofuzz
