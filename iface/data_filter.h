#pragma once
// Filter and Sieve: the routing rules of the multiplexer.
//
// A Filter tests a packet's tag, direction and interface, then its byte rules
// (sieves); when Match() equals pass_match the multiplexer sets the tag and
// trigger mark the filter asks for and queues a copy to `dest`.
//
// Threads: Match only reads the filter and the packet and runs on reader and
// sending threads at once without a lock. Filters change only on the GUI
// thread while acquisition is stopped.
#include <wx/string.h>

#include <cstdint>
#include <vector>

#include "iface/packet_rec.h"

class wxXmlNode;
class IfaceClient;

struct Sieve {
  bool pass_onmatch = true;  // true: the field must match ("pass"); false: must not ("kill")
  uint64_t mask = 0;
  uint64_t val = 0;
  int32_t len = 0;           // field length in bytes
  int32_t pos = 0;           // byte offset of the field
  wxString name;             // label only

  // Whether the field lies inside the packet and (field & mask) == val.
  // The field is the little-endian number of `len` bytes from data[pos]; byte
  // j lands at bit 8 * (j mod 8), so a ninth byte is OR-ed into the lowest.
  bool Hits(const uint8_t* data, int32_t packetLen) const;

  // Writes/reads this sieve's attributes on a `sieve` element.
  void SaveXml(wxXmlNode* element) const;
  void LoadXml(const wxXmlNode* element);
};

// The filter's owning list of sieves.
class SieveArr {
 public:
  SieveArr() = default;
  ~SieveArr() { Clear(); }
  SieveArr(const SieveArr&) = delete;
  SieveArr& operator=(const SieveArr&) = delete;

  size_t GetCount() const { return items_.size(); }
  Sieve* operator[](size_t i) const { return items_[i]; }
  Sieve* Item(size_t i) const { return items_[i]; }
  void Add(Sieve* s) { items_.push_back(s); }
  // Deletes the sieve at `index`; an index outside the list changes nothing.
  void RemoveAt(int index);
  void Clear();

 private:
  std::vector<Sieve*> items_;
};

struct Filter {
  bool mtag = false;
  int32_t mtag_v = 0;
  bool mintf = false;
  int32_t mintf_idx = 0;
  bool mdir = false;
  int32_t mdir_val = 0;
  bool tag_onpass = false;
  int32_t tag_onpass_v = 0;
  bool trg_onpass = false;
  bool pass_match = true;
  IfaceClient* dest = nullptr;  // not owned; null = the filter only tags
  SieveArr sieves;
  int32_t sieveCount = 0;       // equal to sieves.GetCount() after every change

  Filter() = default;
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  // The routing test: tag, direction and interface tests (in that order),
  // then every sieve; a filter without tests or sieves matches everything.
  // Allocates nothing and stops at the first failing test.
  bool Match(const PacketRec& p) const;

  // Appends a sieve with the defaults and returns it (the filter owns it).
  Sieve* AddSieve();
  // Removes the sieve at `index` and updates sieveCount; a bad index does nothing.
  void RemoveSieve(int index);

  // Replaces this filter's sieves by copies of src's and copies every other
  // field, dest included.
  void CopyFrom(const Filter& src);

  // Writes the filter's attributes and one `sieve` child per sieve into
  // `element` (created by the caller).
  void SaveXml(wxXmlNode* element) const;
  // Reads the attributes and takes every child element as one sieve,
  // appended in document order. Reports nothing; a missing or non-numeric
  // attribute leaves that field as it is.
  void LoadXml(const wxXmlNode* element);
};
