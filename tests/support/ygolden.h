// Golden frames: pictures kept as PNG files in tests/golden/, compared pixel for pixel (all four
// channels) with a frame the software device produced. On a mismatch the frame and a difference
// image are written to golden-failures/ in the test's working (build) folder. Goldens are
// rewritten only by scripts/update-goldens.sh, which sets YARO_UPDATE_GOLDENS=1; a test never
// rewrites its own otherwise.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device/plpresent.h"

// name: file name without ".png" under tests/golden/. argb: width * height pixels, rows packed.
::testing::AssertionResult goldenMatches(const std::string &name, const uint32_t *argb, uint32_t width,
                                         uint32_t height);
::testing::AssertionResult goldenMatches(const std::string &name, const std::vector<uint32_t> &argb,
                                         uint32_t width, uint32_t height);
// The presenter's last frame.
::testing::AssertionResult goldenMatches(const std::string &name, plPresenter_t *presenter);

// PNG files as 8-bit RGBA, for the comparison and its own tests. Reading gives packed ARGB words;
// false (and nothing in the outputs) for a missing or damaged file.
bool goldenReadPng(const std::string &path, std::vector<uint32_t> *argb, uint32_t *width, uint32_t *height);
bool goldenWritePng(const std::string &path, const uint32_t *argb, uint32_t width, uint32_t height);
