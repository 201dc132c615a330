// Shared by clientframes_bench and its recorder.
#pragma once
#include <string>
#include <vector>

// Runs the real client at a view size and records its views into the traces folder as
// "<view>-<width>x<height>.ytrace"; the files made go to *made. False when the client could not be
// brought to its world.
bool cfRecord(const std::string &traces, int viewWidth, int viewHeight, std::vector<std::string> *made);
