#include "launcher/launch_files.h"

#include "store/private_file.h"

namespace velnor {

Status writeLaunchFiles(const LaunchPlan& plan) {
  for (const std::string& dir : plan.privateDirs) {
    if (Status s = makePrivateDir(dir); !s) return s;
  }
  for (const LaunchFile& file : plan.files) {
    if (Status s = writePrivate(file.path, file.bytes); !s) return s;
  }
  return {};
}

}  // namespace velnor
