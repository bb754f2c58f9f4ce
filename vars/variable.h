#pragma once
// Variables: user-defined quantities carried in packet bytes (a field at a
// byte position, one of twelve value types, a 32-bit mask and a formula in
// x), the non-owning list VarsArr, and VarDestination, through which the
// source editor hands variables to the displays that consume them.
//
// Threads: the source editor owns every Variable and changes it only on the
// GUI thread while acquisition is stopped. While it runs, a variable belongs
// to one destination, whose consumer thread alone calls Extract (which
// writes value, raw, x and the formula's value stack). No lock guards it.
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vars/expr_node.h"

class IfaceClient;

// One entry of the value-type table.
struct VarType {
  const char* name;
  bool isSigned;
  bool isFloat;
  bool littleEndian;
  int32_t size;  // bytes
};

// The twelve value types in table order ("U8", "S8", "U16LE", ...,
// "FP32LE"); SetType searches them in this order.
extern const VarType kVarTypes[12];
// The type names in the order the variables grid offers them.
extern const char* const kVarTypeChoice[12];
// The table entry named `name` (exact, case-sensitive), or null.
const VarType* FindVarType(const wxString& name);

// A formula text as the parser reads it: 8-bit, each character above 127
// becoming '_'.
std::string FormulaText(const wxString& text);

class Variable {
 public:
  // Empty group and name, formula "x", type "U8"; the source editor sets
  // the other fields before the variable is attached to a destination.
  Variable();
  ~Variable();
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

  // 0 and the type set when `name` is in the table; -1 and unchanged if not.
  int SetType(const wxString& name);
  // Installs the formula `text` in x. -1 when it holds an error (it stays
  // installed and evaluates to the error value), else 0.
  int SetExpression(const wxString& text);
  // Reads the field from a packet and runs the formula: 0 with value, raw
  // and x set; -1 when the field does not lie inside the packet (nothing
  // changes). No allocation.
  int Extract(const uint8_t* data, int len);
  // The float path of Extract: decodes `bits` as an IEEE 754 single.
  void SetFromFloatBits(uint32_t bits);

  wxString group;
  wxString name;
  int32_t colour = 0;   // 0x00RRGGBB
  int32_t id = 0;       // routing tag, unique among the source editor's variables
  int32_t xyPair = -1;  // 0..4, or -1 for none
  bool xyAxisY = false;
  const VarType* type = &kVarTypes[0];
  uint32_t mask = 0xFFFFFFFFu;
  int64_t value = 0;  // formula result, truncated toward zero
  int64_t raw = 0;    // the extracted number before the formula
  int32_t pos = 0;    // byte offset of the field
  double x = 0;       // the formula's input
  std::unique_ptr<ExprVar> exprVar;
  ExprVar* exprVars[1] = {nullptr};
  std::unique_ptr<ExprNode> expr;

 private:
  void RunFormula();
};

// Ordered list of variables that never owns them.
class VarsArr {
 public:
  // Inserts at `index`; an index outside 0..count appends.
  void Insert(Variable* v, int index);
  void Add(Variable* v) { items_.push_back(v); }
  // The entry at `index`; null for an index outside the list.
  Variable* Item(int index) const {
    return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)] : nullptr;
  }
  Variable* operator[](int index) const { return Item(index); }
  int GetCount() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  // Exchanges two entries; indices outside the list are ignored.
  void Swap(int a, int b);
  // Removes the entry (never the Variable); an index outside is ignored.
  void RemoveAt(int index);
  void Clear() { items_.clear(); }
  // Index of `v`, or -1.
  int Index(const Variable* v) const;

 private:
  std::vector<Variable*> items_;
};

// A consumer of variables: the graph page ("Graph"), the LED panel ("Led")
// and the data logger ("Log"). Every index is the variable's position among
// the variables assigned to that destination. Only the source editor calls
// these, on the GUI thread, while acquisition is stopped. A destination is
// never deleted through this interface.
class VarDestination {
 public:
  virtual wxString GetName() = 0;
  // Inserts `var` at `index` of the destination's list with its display
  // entry (the LED panel and the logger append for -1).
  virtual void AddVar(Variable* var, int index) = 0;
  // Removes the entry at `index` with its display entry; var is not deleted.
  virtual void RemoveVar(int index) = 0;
  virtual void SwapVars(int a, int b) = 0;
  virtual void RemoveAllVars() = 0;
  // The variable at `index` was edited: refresh its display entry.
  virtual void UpdateVar(int index) = 0;
  // The destination's multiplexer client; the variables' filters queue
  // their packets to it.
  virtual IfaceClient* GetClient() = 0;

 protected:
  ~VarDestination() = default;
};
