/*
 * Keeps labels and stored texts in one list, so a position in Labels() is also the index that
 * Current() returns and ValueAt() takes.
 */
#include "iface/can/can_bus_choice.h"

const char* const CanBusChoice::kDefaultLabel = "can<net>";
const char* const CanBusChoice::kUserBusLabel = "user-space bus";

CanBusChoice::CanBusChoice(const std::vector<std::string>& devices, const wxString& current) {
  entries_.push_back({kDefaultLabel, wxString()});
  for (const std::string& d : devices) entries_.push_back({wxString::FromUTF8(d), wxString::FromUTF8(d)});
  entries_.push_back({kUserBusLabel, "user"});
  current_ = -1;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].value == current) current_ = static_cast<int>(i);
  // An empty text has matched entry 0 by now, so only an unlisted device is appended, as its own
  // label.
  if (current_ < 0) {
    entries_.push_back({current, current});
    current_ = static_cast<int>(entries_.size() - 1);
  }
}

wxArrayString CanBusChoice::Labels() const {
  wxArrayString out;
  for (const Entry& e : entries_) out.Add(e.label);
  return out;
}

wxString CanBusChoice::ValueAt(int index, const wxString& fallback) const {
  // The -1 of a list without a selection also ends here.
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return fallback;
  return entries_[static_cast<size_t>(index)].value;
}
