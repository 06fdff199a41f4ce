#pragma once
// Starting a program that outlives the wait: fire and forget.

#include <string>
#include <vector>

#include "base/error.h"

namespace velnor {

// Starts the executable at `path` with argument zero `name` followed by `args`,
// detached: in a session of its own (an interrupt in the program's terminal does
// not reach it), with /dev/null as its three standard streams, none of the
// program's other descriptors, and adopted by init, so it is never left behind as
// a zombie and is never waited for. Fails only when it could not even be forked;
// whether the program itself starts is not known.
Status startDetached(const std::string& path, const std::string& name, const std::vector<std::string>& args);

}  // namespace velnor
