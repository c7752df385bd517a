// What the system knows of each rule, derived from the grammar's own list of rules: its
// name, whether it records a node, and what a person would call it. The list is checked
// here, at compile time, to hold every `Rule` in the order of its values.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "grammar.hpp"

namespace tamsel {

struct RuleFacts {
  std::string_view name;    // as the grammar spells it
  bool records;             // whether it records a node of its own
  std::string_view wanted;  // for a node: what a person would call it; empty for a silent rule
};

namespace rule_table {

template <typename R>
constexpr std::string_view name_of() noexcept {
  const std::string_view qualified = tao::pegtl::demangle<R>();
  return qualified.substr(qualified.rfind(':') + 1);
}

template <typename R>
constexpr std::string_view wanted_of() noexcept {
  if constexpr (R::records) {
    return R::wanted;
  } else {
    return {};
  }
}

template <typename... Rs>
constexpr bool in_order(tao::pegtl::type_list<Rs...>) noexcept {
  std::size_t value = 0;
  return ((Rs::kind == static_cast<Rule>(value++)) && ...);
}

template <typename... Rs>
constexpr std::array<RuleFacts, sizeof...(Rs)> facts(tao::pegtl::type_list<Rs...>) noexcept {
  return {{{name_of<Rs>(), Rs::records, wanted_of<Rs>()}...}};
}

}  // namespace rule_table

static_assert(grammar::rules::size == rule_count && rule_table::in_order(grammar::rules{}),
              "grammar::rules lists every Rule once, in the order of their values");

// The facts of every rule, indexed by its `Rule` value.
inline constexpr auto rule_facts = rule_table::facts(grammar::rules{});

static_assert(rule_facts[0].name == "EOI" && rule_facts[rule_count - 1].name == "input",
              "rule names are read off the grammar's types");

constexpr const RuleFacts& facts_of(Rule rule) noexcept {
  return rule_facts[static_cast<std::size_t>(rule)];
}

}  // namespace tamsel
