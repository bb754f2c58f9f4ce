// Fuzz target for the routing filters' XML. The input is a document; every
// element child of its root is read as one `filter` element, the way the
// source editor reads its `filters` element. Checks:
//  - sieveCount equals the number of sieves;
//  - writing the filters as the program writes a settings file and reading
//    that file back gives the same filters, field by field;
//  - Match on packets cut from the input agrees with a plain reading of the
//    rules (and reads no byte outside the packet, which ASan checks).
#include <wx/xml/xml.h>

#include <memory>
#include <string>
#include <vector>

#include "iface/data_filter.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

const char* const kName = "filter_xml";

std::vector<std::unique_ptr<Filter>> LoadFilters(const wxXmlNode* root) {
  std::vector<std::unique_ptr<Filter>> out;
  for (const wxXmlNode* c = root->GetChildren(); c != nullptr; c = c->GetNext()) {
    if (c->GetType() != wxXML_ELEMENT_NODE) continue;
    out.push_back(std::make_unique<Filter>());
    out.back()->LoadXml(c);
  }
  return out;
}

bool SameSieve(const Sieve& a, const Sieve& b) {
  return a.pass_onmatch == b.pass_onmatch && a.mask == b.mask && a.val == b.val && a.len == b.len &&
         a.pos == b.pos && a.name == b.name;
}

std::string Differs(const Filter& a, const Filter& b) {
  if (a.mtag != b.mtag || a.mtag_v != b.mtag_v) return "tag test";
  if (a.mintf != b.mintf || a.mintf_idx != b.mintf_idx) return "interface test";
  if (a.mdir != b.mdir || a.mdir_val != b.mdir_val) return "direction test";
  if (a.tag_onpass != b.tag_onpass || a.tag_onpass_v != b.tag_onpass_v) return "tag action";
  if (a.trg_onpass != b.trg_onpass || a.pass_match != b.pass_match) return "trigger or pass";
  if (a.sieves.GetCount() != b.sieves.GetCount()) return "sieve count";
  for (size_t i = 0; i < a.sieves.GetCount(); ++i)
    if (!SameSieve(*a.sieves[i], *b.sieves[i])) return "sieve " + std::to_string(i);
  return std::string();
}

// The rules read plainly: a sieve hits when its bytes lie inside the packet
// and the little-endian field (byte j at bit 8 * (j mod 8)) masked equals
// its value.
bool ReferenceMatch(const Filter& f, const PacketRec& p) {
  if (f.mtag && p.tag != f.mtag_v) return false;
  if (f.mdir && p.direction != f.mdir_val) return false;
  if (f.mintf && p.ifaceIndex != f.mintf_idx) return false;
  for (size_t i = 0; i < f.sieves.GetCount(); ++i) {
    const Sieve& s = *f.sieves[i];
    bool hit = false;
    if (s.pos >= 0 && s.len >= 0 && int64_t{s.pos} + s.len <= p.len) {
      uint64_t field = 0;
      for (int32_t j = 0; j < s.len; ++j) field |= uint64_t{p.data[s.pos + j]} << (8 * (j % 8));
      hit = (field & s.mask) == s.val;
    } else if (s.pos >= 0 && s.len < 0 && int64_t{s.pos} + s.len <= p.len) {
      hit = (0 & s.mask) == s.val;  // a negative length reads no byte
    }
    if (hit != s.pass_onmatch) return false;
  }
  return true;
}

}  // namespace

void FuzzFilterXml(const uint8_t* data, size_t size) {
  wxXmlDocument doc;
  if (!vemofuzz::ParseXml(data, size, &doc)) return;
  const std::vector<std::unique_ptr<Filter>> filters = LoadFilters(doc.GetRoot());
  for (const auto& f : filters)
    if (f->sieveCount != static_cast<int32_t>(f->sieves.GetCount())) vemofuzz::Fail(kName, "sieveCount");

  // Written and read back as a settings file would be.
  wxXmlDocument out;
  auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "filters");
  out.SetRoot(root);
  wxXmlNode* last = nullptr;
  for (const auto& f : filters) {
    auto* e = new wxXmlNode(wxXML_ELEMENT_NODE, "filter");
    f->SaveXml(e);
    if (last == nullptr) root->AddChild(e);
    else root->InsertChildAfter(e, last);
    last = e;
  }
  const std::string bytes = vemofuzz::XmlBytes(out);
  wxXmlDocument back;
  if (!vemofuzz::ParseXml(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back))
    vemofuzz::Fail(kName, "the written filters do not parse:\n" + bytes);
  const std::vector<std::unique_ptr<Filter>> again = LoadFilters(back.GetRoot());
  if (again.size() != filters.size()) vemofuzz::Fail(kName, "filter count after writing");
  for (size_t i = 0; i < filters.size(); ++i) {
    const std::string d = Differs(*filters[i], *again[i]);
    if (!d.empty()) vemofuzz::Fail(kName, "filter " + std::to_string(i) + " reads back different: " + d);
  }

  // Packets: the input cut at a few lengths, each in its own buffer so that
  // a read past its end is caught.
  const size_t cuts[] = {0, 1, 4, 9, size / 2, size};
  for (const size_t n : cuts) {
    if (n > size) continue;
    std::vector<uint8_t> bytesOfPacket(data, data + n);
    PacketRec p;
    p.Borrow(bytesOfPacket.data(), static_cast<int32_t>(n));
    p.tag = n > 0 ? data[0] : 0;
    p.direction = static_cast<int32_t>(n & 1);
    p.ifaceIndex = static_cast<int32_t>(n % 3);
    for (const auto& f : filters)
      if (f->Match(p) != ReferenceMatch(*f, p)) vemofuzz::Fail(kName, "Match differs from the rules");
  }
}

VEMO_FUZZ_ENTRY(FuzzFilterXml)
