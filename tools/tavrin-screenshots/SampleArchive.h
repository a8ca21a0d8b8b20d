#pragma once

#include <span>

class RecordingsListView;

namespace Screenshots {

class ScenarioContext;

// A recording of a screenshot's archive: its file, its length and its memo ("" for none).
struct Sample {
    const char* fileName;
    double seconds;
    const char* memo;
};

// The list's view model over an archive of `samples` (none: an empty archive), their memos set;
// owned by the scenario.
RecordingsListView& sampleArchive(ScenarioContext& context, std::span<const Sample> samples);

} // namespace Screenshots
