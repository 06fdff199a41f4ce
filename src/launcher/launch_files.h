#pragma once
// The files a launch plan names, put in place before the client starts.

#include "base/error.h"
#include "launcher/launch_plan.h"

namespace velnor {

// Makes the plan's private folders (0700), then writes its files whole with
// writePrivate (0600), in order; a file that already is a private regular file
// with exactly those bytes is left as it is. The first failure is returned
// unchanged and the rest are left alone; the client must then not be started.
Status writeLaunchFiles(const LaunchPlan& plan);

}  // namespace velnor
