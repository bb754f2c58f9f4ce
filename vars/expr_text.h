#pragma once
// Text helpers of the formula parser. The parser reads a formula by
// rewriting its text (markers after function names, parentheses around
// numbers and names) and splitting it at operators; these are its steps.
// Positions count from 0; functions that change a text change it in place.
#include <cstddef>
#include <cstdint>
#include <string>

struct ExprVar;
enum class ExprKind : uint8_t;

namespace exprtext {

// Characters start..end inclusive; empty when start < 0, end >= length or
// end < start.
std::string Substring(const std::string& text, long start, long end);
// Inserts ch before pos (pos == length appends); nothing when pos is outside.
void InsertChar(std::string& text, long pos, char ch);
// Whether `name` stands at pos (0 <= pos < length and it fits).
bool MatchAt(const std::string& text, long pos, const std::string& name);
// Removes every space, tab and line feed.
void RemoveBlanks(std::string& text);
// For the '(' at pos: the ')' that closes it, or -1.
long MatchingParen(const std::string& text, long pos);
// For the ')' at pos: the '(' that opens it, or -1.
long OpeningParen(const std::string& text, long pos);
// The rightmost `op` outside parentheses (for '-' only one right after a
// ')'); -1 when none, or when a ')' that nothing opens is met first.
long FindOperator(const std::string& text, char op);
// Drops enclosing parentheses and leading/trailing spaces, repeatedly.
void StripParens(std::string& text);
// Length of the longest binding name standing at pos; 0 when none.
size_t VarNameLength(const std::string& text, long pos, int nVars, ExprVar* const* vars);
// Length of the built-in function name standing at pos; 0 when none.
size_t BuiltinNameLength(const std::string& text, long pos);
// The operation of the built-in function name standing at pos;
// ExprKind::Error when none.
ExprKind BuiltinKindAt(const std::string& text, long pos);
// Whether "pi", "PI" or "Pi" stands at pos.
bool PiAt(const std::string& text, long pos);
// Encloses every number outside parentheses and names in parentheses.
void WrapNumbers(std::string& text, int nVars, ExprVar* const* vars);
// Encloses every binding name and pi outside parentheses in parentheses.
void WrapVariables(std::string& text, int nVars, ExprVar* const* vars);

}  // namespace exprtext
