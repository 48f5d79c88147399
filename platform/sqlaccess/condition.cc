// The condition builder: where-conditions from terms, raw text and
// sub-conditions, with text values quoted.
#include <string>

#include "quote_internal.h"
#include "sqlaccess/SQLAccess.h"

namespace {

const char* const kOperators[] = {" = ", " <> ", " > ", " >= ", " < ", " <= ", " like "};
const char* const kCombinations[] = {" and ", " or "};

// The operator code is the index into kOperators, so the order of that list is fixed by the
// callers' codes: 3 gives " >= ". The bound follows the size of the list.
const char* operatorText(int op) {
    if (op < 0 || op >= static_cast<int>(sizeof kOperators / sizeof kOperators[0])) {
        throw SAException(SA_ERR_LIBRARY,
                          SAString("condition: unknown operator code " + std::to_string(op)));
    }
    return kOperators[op];
}

}  // namespace

// comb joins the new term to what is already there. It is checked even for the first term, where
// it is otherwise unused.
void ISAStatement::append(const SAString& term, int comb) {
    if (comb != 0 && comb != 1) {
        throw SAException(SA_ERR_LIBRARY,
                          SAString("condition: unknown combination " + std::to_string(comb)));
    }
    if (text_.empty()) {
        text_ = term;
        return;
    }
    // Keeps left-to-right meaning where AND would otherwise bind first.
    if (lastComb_ >= 0 && lastComb_ != comb) {
        text_.insert(0, 1, '(');
        text_.push_back(')');
    }
    text_ += kCombinations[comb];
    text_ += term;
    lastComb_ = comb;
}

void ISAStatement::AddCondition(const SAString& column, int op, long value, int comb) {
    SAString term(column);
    term += operatorText(op);
    term += std::to_string(value);
    append(term, comb);
}

void ISAStatement::AddCondition(const SAString& column, int op, const SAString& value, int comb) {
    SAString term(column);
    term += operatorText(op);
    term += sqlaccess::quotedWith(value, '\'');
    append(term, comb);
}

void ISAStatement::AddCondition(const ISAStatement& sub, int comb) {
    // An empty sub-condition adds nothing; "()" would not be valid SQL.
    if (sub.IsEmpty())
        return;
    append(SAString("(" + sub.GetCondition() + ")"), comb);
}

void ISAStatement::AddCondition(const SAString& raw, int comb) {
    if (raw.empty())
        return;
    // The parentheses keep the raw text one term: "x or y" added to "a" with and gives "a and (x
    // or y)".
    append(SAString("(" + raw + ")"), comb);
}
