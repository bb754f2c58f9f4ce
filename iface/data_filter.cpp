/*
 * Decides whether a packet satisfies a filter and stores filters as XML. Filter::Match runs the
 * cheap tests on the record first and then asks each sieve to compare a masked field of the data;
 * all must agree. Adding, removing, copying and loading sieves go through the owning list and
 * refresh sieveCount afterwards. Match returns the raw result, so applying pass_match is left to
 * its caller.
 */
#include "iface/data_filter.h"

#include <wx/xml/xml.h>

#include "iface/xml_attr.h"

bool Sieve::Hits(const uint8_t* data, int32_t packetLen) const {
  // 64-bit sums: a position near INT32_MAX from a file must not wrap.
  if (pos < 0 || static_cast<int64_t>(pos) + len > packetLen) return false;
  // Indexed, not `data + pos`: an empty packet has no buffer, and a field
  // of no bytes (len <= 0) must not form a pointer past it.
  uint64_t field = 0;
  // The lowest address supplies the lowest byte: 0x34, 0x12 gives 0x1234.
  for (int32_t j = 0; j < len; ++j) field |= static_cast<uint64_t>(data[pos + j]) << (8 * (j & 7));
  // `val` is not masked, so a bit set in it outside `mask` makes a hit impossible: mask 0x0F with
  // val 0x12 never hits.
  return (field & mask) == val;
}

void Sieve::SaveXml(wxXmlNode* e) const {
  xmlattr::SetBool(e, "pass_onmatch", pass_onmatch);
  xmlattr::SetHex64(e, "mask", mask);
  xmlattr::SetHex64(e, "val", val);
  xmlattr::SetInt(e, "len", len);
  xmlattr::SetInt(e, "pos", pos);
  xmlattr::SetText(e, "name", name);
}

void Sieve::LoadXml(const wxXmlNode* e) {
  xmlattr::GetBool(e, "pass_onmatch", &pass_onmatch);
  xmlattr::GetHex64(e, "mask", &mask);
  xmlattr::GetHex64(e, "val", &val);
  xmlattr::GetInt32(e, "len", &len);
  xmlattr::GetInt32(e, "pos", &pos);
  xmlattr::GetText(e, "name", &name);
}

void SieveArr::RemoveAt(int index) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return;
  delete items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
}

void SieveArr::Clear() {
  for (Sieve* s : items_) delete s;
  items_.clear();
}

bool Filter::Match(const PacketRec& p) const {
  if (mtag && p.tag != mtag_v) return false;
  if (mdir && p.direction != mdir_val) return false;
  if (mintf && p.ifaceIndex != mintf_idx) return false;
  const size_t n = sieves.GetCount();
  for (size_t i = 0; i < n; ++i) {
    const Sieve* s = sieves[i];
    // A field outside the packet counts as no hit, so a packet too short for the field fails a
    // "pass" sieve but satisfies a "kill" sieve.
    if (s->Hits(p.data, p.len) != s->pass_onmatch) return false;
  }
  return true;
}

Sieve* Filter::AddSieve() {
  Sieve* s = new Sieve();
  sieves.Add(s);
  sieveCount = static_cast<int32_t>(sieves.GetCount());
  return s;
}

// The sieve is deleted, so a pointer AddSieve returned for it must no longer be used.
void Filter::RemoveSieve(int index) {
  sieves.RemoveAt(index);
  sieveCount = static_cast<int32_t>(sieves.GetCount());
}

void Filter::CopyFrom(const Filter& src) {
  // Copying a filter onto itself would otherwise clear the very sieves about to be copied.
  if (&src == this) return;
  sieves.Clear();
  // Each sieve is duplicated because both lists delete what they hold.
  for (size_t i = 0; i < src.sieves.GetCount(); ++i) sieves.Add(new Sieve(*src.sieves[i]));
  sieveCount = static_cast<int32_t>(sieves.GetCount());
  mtag = src.mtag;
  mtag_v = src.mtag_v;
  mintf = src.mintf;
  mintf_idx = src.mintf_idx;
  mdir = src.mdir;
  mdir_val = src.mdir_val;
  tag_onpass = src.tag_onpass;
  tag_onpass_v = src.tag_onpass_v;
  trg_onpass = src.trg_onpass;
  pass_match = src.pass_match;
  dest = src.dest;
}

// `dest` is a pointer and is not written; LoadXml leaves it alone too.
void Filter::SaveXml(wxXmlNode* e) const {
  xmlattr::SetBool(e, "mtag", mtag);
  xmlattr::SetInt(e, "mtag_v", mtag_v);
  xmlattr::SetBool(e, "mintf", mintf);
  xmlattr::SetInt(e, "mintf_idx", mintf_idx);
  xmlattr::SetBool(e, "mdir", mdir);
  // Any direction other than 1 is saved as "d" and loads back as 0.
  xmlattr::SetText(e, "mdir_val", mdir_val == 1 ? "l" : "d");
  xmlattr::SetBool(e, "tag_onpass", tag_onpass);
  xmlattr::SetInt(e, "tag_onpass_v", tag_onpass_v);
  xmlattr::SetBool(e, "trg_onpass", trg_onpass);
  xmlattr::SetBool(e, "pass_match", pass_match);
  // wxXmlNode keeps children in a singly linked list: append at the tail.
  wxXmlNode* last = nullptr;
  for (size_t i = 0; i < sieves.GetCount(); ++i) {
    wxXmlNode* child = new wxXmlNode(wxXML_ELEMENT_NODE, "sieve");
    sieves[i]->SaveXml(child);
    if (last == nullptr) e->AddChild(child);
    else e->InsertChildAfter(child, last);
    last = child;
  }
}

// Sieves are added to those already present, so loading into a used filter keeps its old ones.
void Filter::LoadXml(const wxXmlNode* e) {
  xmlattr::GetBool(e, "mtag", &mtag);
  xmlattr::GetInt32(e, "mtag_v", &mtag_v);
  xmlattr::GetBool(e, "mintf", &mintf);
  xmlattr::GetInt32(e, "mintf_idx", &mintf_idx);
  xmlattr::GetBool(e, "mdir", &mdir);
  wxString dir;
  if (e->GetAttribute("mdir_val", &dir)) mdir_val = (dir == "l") ? 1 : 0;
  xmlattr::GetBool(e, "tag_onpass", &tag_onpass);
  xmlattr::GetInt32(e, "tag_onpass_v", &tag_onpass_v);
  xmlattr::GetBool(e, "trg_onpass", &trg_onpass);
  xmlattr::GetBool(e, "pass_match", &pass_match);
  // Every child element is one sieve, whatever its name; comments and text
  // between elements are not.
  for (const wxXmlNode* c = e->GetChildren(); c != nullptr; c = c->GetNext()) {
    if (c->GetType() != wxXML_ELEMENT_NODE) continue;
    // AddSieve supplies the defaults for attributes the element lacks and keeps sieveCount in
    // step.
    AddSieve()->LoadXml(c);
  }
}
