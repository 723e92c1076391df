#pragma once
// The Balancing options: their keys, the names shown and which options each one needs
// (build data "balancing_options"; row k is bit k - 1 of a profile's Balancing mask), and
// the toggle that keeps a selection closed under those needs.
#include "launcher/base/text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

struct BalancingOption {
    std::string key;
    std::uint32_t needs = 0;  // mask of the options this one needs
    Text shownAs;
};

inline constexpr std::uint32_t kMaxBalancingOptions = 24;

// All rows of the table, at most 24. A table that does not parse yields no rows, so every
// package is refused rather than checked against a guessed table.
const std::vector<BalancingOption>& balancingOptions();

// `mask` with option `option` (bit index) flipped and the needs resolved over the first
// `count` options (the profile's balancingCount): switching on adds what the selected
// options need, switching off removes every selected option whose needs are no longer
// all selected, both repeated until nothing changes.
std::uint32_t toggleBalancingOption(std::uint32_t mask, std::uint32_t option, std::uint32_t count);

// True when every selected option of `mask` has all of its needs selected.
bool balancingMaskClosed(std::uint32_t mask, std::uint32_t count);

}  // namespace launcher
