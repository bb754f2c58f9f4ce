/*
 * Turns packet bytes into formula results, and implements the pointer list that holds variables in
 * order. SetType selects how the bytes are read, and SetExpression builds a formula tree bound to
 * the member x. Extract then assembles the field, masks it, interprets it by the type, stores raw
 * and x, and runs the formula into value. The constructor installs both a type and a formula, so
 * Extract can use them without null checks.
 */
#include "vars/variable.h"

#include <cstring>

const VarType kVarTypes[12] = {
    {"U8", false, false, false, 1},     {"S8", true, false, false, 1},
    {"U16LE", false, false, true, 2},   {"S16LE", true, false, true, 2},
    {"U16BE", false, false, false, 2},  {"S16BE", true, false, false, 2},
    {"U32LE", false, false, true, 4},   {"S32LE", true, false, true, 4},
    {"U32BE", false, false, false, 4},  {"S32BE", true, false, false, 4},
    {"FP32BE", true, true, false, 4},   {"FP32LE", true, true, true, 4},
};

// Ordered differently from kVarTypes, so an index here does not fit that table: entry 2 is U16BE
// here but U16LE there. Convert by name.
const char* const kVarTypeChoice[12] = {
    "U8", "S8", "U16BE", "S16BE", "U32BE", "S32BE",
    "U16LE", "S16LE", "U32LE", "S32LE", "FP32LE", "FP32BE",
};

const VarType* FindVarType(const wxString& name) {
  for (const VarType& t : kVarTypes)
    if (name == t.name) return &t;
  return nullptr;
}

std::string FormulaText(const wxString& text) {
  std::string s;
  s.reserve(text.length());
  for (wxString::const_iterator i = text.begin(); i != text.end(); ++i) {
    const wxUniChar::value_type c = (*i).GetValue();
    s.push_back(c > 127 ? '_' : static_cast<char>(c));
  }
  return s;
}

Variable::Variable() {
  SetExpression("x");
  SetType("U8");
}

Variable::~Variable() = default;

int Variable::SetType(const wxString& typeName) {
  const VarType* t = FindVarType(typeName);
  if (!t) return -1;
  type = t;
  return 0;
}

int Variable::SetExpression(const wxString& text) {
  // The old tree goes before the ExprVar it was built with, which the next line destroys.
  expr.reset();
  exprVar = std::make_unique<ExprVar>("x", &x);
  exprVars[0] = exprVar.get();
  const std::string t = FormulaText(text);
  expr = std::make_unique<ExprNode>(t.c_str(), 1, exprVars);
  return ExprNode::HasError(expr.get()) ? -1 : 0;
}

void Variable::RunFormula() { value = ExprToInt64(expr->Evaluate()); }

void Variable::SetFromFloatBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  x = static_cast<double>(f);
  raw = ExprToInt64(x);
  RunFormula();
}

int Variable::Extract(const uint8_t* data, int len) {
  const int size = type->size;
  // Widening to 64 bits keeps the subtraction from overflowing. With len 10 and pos 8 two bytes
  // remain, so a 4-byte type fails.
  if (pos < 0 || static_cast<int64_t>(len) - pos < size) return -1;
  const uint8_t* p = data + pos;
  uint32_t w = 0;
  if (type->littleEndian) {
    for (int i = size - 1; i >= 0; --i) w = (w << 8) | p[i];
  } else {
    for (int i = 0; i < size; ++i) w = (w << 8) | p[i];
  }
  // Masking precedes sign handling and shifts nothing down: an S8 byte 0xFF with mask 0x7F gives
  // 127, not -1.
  w &= mask;
  if (type->isFloat) {
    SetFromFloatBits(w);
    return 0;
  }
  int64_t r;
  if (!type->isSigned) {
    r = w;
  } else if (size == 1) {
    // For 0xFE the sign bit is set, so 254 - 256 gives -2.
    r = static_cast<int64_t>(w & 0xFFu) - ((w & 0x80u) ? 0x100 : 0);
  } else if (size == 2) {
    r = static_cast<int64_t>(w & 0xFFFFu) - ((w & 0x8000u) ? 0x10000 : 0);
  } else {
    r = static_cast<int64_t>(w) - ((w & 0x80000000u) ? INT64_C(0x100000000) : 0);
  }
  raw = r;
  x = static_cast<double>(r);
  RunFormula();
  return 0;
}

void VarsArr::Insert(Variable* v, int index) {
  if (index < 0 || index > GetCount()) {
    items_.push_back(v);
    return;
  }
  items_.insert(items_.begin() + index, v);
}

void VarsArr::Swap(int a, int b) {
  if (a < 0 || b < 0 || a >= GetCount() || b >= GetCount()) return;
  std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

void VarsArr::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return;
  items_.erase(items_.begin() + index);
}

// Compares addresses, not contents; the first match wins.
int VarsArr::Index(const Variable* v) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == v) return static_cast<int>(i);
  return -1;
}
