/*
 * Works out which fields a tag's key expression is built on and uses that to pick a tag for a
 * search by one field. keyFields() cuts the expression at each "+" and plainField() resolves every
 * piece to a position in the table's field list; one piece that fails rejects the whole key.
 * chooseTagForSearch() runs this on each candidate tag until it meets an exact match.
 */
#include "dbase/index/index_tag_choice.h"

#include <string>

namespace marbete::dbase {
namespace {

char upper(char c) {
    // Folds ASCII letters only, whatever the locale: 'a' (97) becomes 'A' (65), and accented bytes
    // must match exactly.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::optional<std::size_t> plainField(std::string_view term, const std::vector<Field>& fields) {
    term = trimmed(term);
    // An alias ("FIELD->", "clientes->") names the table the field belongs to.
    if (auto arrow = term.rfind("->"); arrow != std::string_view::npos) {
        term = trimmed(term.substr(arrow + 2));
    }
    if (term.empty()) {
        return std::nullopt;
    }
    for (char c : term) {
        // This is what turns away function calls and literals: "UPPER(NOMBRE)" fails at its
        // opening parenthesis.
        if (!isNameCharacter(c)) {
            return std::nullopt;
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (sameName(fields[i].name, term)) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::size_t>> keyFields(std::string_view keyExpression,
                                                  const std::vector<Field>& fields) {
    std::vector<std::size_t> found;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = keyExpression.find('+', start);
        // For the last piece plus is npos, and substr clips the oversized count to the end. "A+B"
        // gives "A", then "B" from position 2; "A+" leaves an empty piece, which is rejected.
        auto field = plainField(keyExpression.substr(start, plus - start), fields);
        if (!field) {
            return std::nullopt;
        }
        found.push_back(*field);
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    if (found.size() > 1) {
        for (std::size_t f : found) {
            if (fields[f].type != 'C') {
                return std::nullopt; // "+" of other types is arithmetic or a type error
            }
        }
    }
    return found;
}

std::optional<std::size_t> chooseTagForSearch(const std::vector<IndexTag>& tags,
                                              std::string_view fieldName,
                                              const std::vector<Field>& fields) {
    std::optional<std::size_t> beginsWith;
    for (std::size_t t = 0; t < tags.size(); ++t) {
        const IndexTag& tag = tags[t];
        if (tag.descending || tag.hasFilter()) {
            continue;
        }
        auto onFields = keyFields(tag.keyExpression, fields);
        // front() is valid because keyFields() never returns an empty list.
        if (!onFields || !sameName(fields[onFields->front()].name, fieldName)) {
            continue;
        }
        if (onFields->size() == 1) {
            return t;
        }
        // A joined key is only remembered, as a later exact one still wins: with "NOMBRE+CIUDAD"
        // then "NOMBRE", a search on NOMBRE returns 1.
        if (!beginsWith) {
            beginsWith = t;
        }
    }
    return beginsWith;
}

} // namespace marbete::dbase
