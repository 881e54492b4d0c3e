// The built-in functions: their argument checks, result types and evaluation.
#pragma once

#include "Query.h"

namespace sqlstandin {

// e.args are bound already; sets e.type and e.nullable, or throws 195 / 174 / 8116.
void bindFunction(Expr& e, ExecContext& cx);
Value evalFunction(const Expr& e, ExecContext& cx);

}  // namespace sqlstandin
