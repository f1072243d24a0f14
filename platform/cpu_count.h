// The number of processors this process may run on.
#pragma once

namespace platform {

// The processors in the process's affinity mask (what `taskset` or a
// container's CPU set allows), at least 1; the count of online processors
// where the mask cannot be read.
int UsableCpuCount();

}  // namespace platform
