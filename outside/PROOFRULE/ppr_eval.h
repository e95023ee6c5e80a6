// Evaluation of a read check over the values of its fields.
#pragma once
#include <string>
#include <vector>

#include "outside/PROOFRULE/ppr_lang.h"

namespace proofrule {

// True when the check holds. `values[k]` is the (folded) value of the field
// that node k names; entries of other nodes are not read. An empty check
// holds; an invalid value (a text that is not a number where one is needed,
// division by zero, overflow) makes the check not hold.
bool check_holds(const Program& program, const std::vector<std::string>& values);

}  // namespace proofrule
