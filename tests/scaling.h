// SPDX-License-Identifier: BSD-2-Clause
// How the cost of an import grows with its input: every reader must read
// ten times an input, of any shape, in no more than fifteen times the
// processor time and memory. Ratios of one machine's runs, so that a slow
// or busy machine passes as a fast one does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The most that ten times an input may cost, as a multiple of its cost.
constexpr double kMostGrowth = 15;

// Whether importing the input that make(10) gives cost no more than
// kMostGrowth times importing the one make(1) gives, in processor time
// (the least of two runs of each, the other run's holding what a busy
// machine added) and in peak memory, each written to a file named name
// (its ending chooses the reader) and imported with options before
// DATABASE. Both runs must end alike: both import, or both fail. A
// failure gives both runs' figures.
::testing::AssertionResult grows_linearly(const std::string &name,
                                          const std::function<std::string(int times)> &make,
                                          const std::vector<std::string> &options = {});
