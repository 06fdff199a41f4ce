#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "store/clients.h"

namespace velnor {

// `velnor run CLIENT ARGS...`: starts a terminal client of the client table
// pointed at the service and waits for it. Succeeds only when the client exits
// with status 0; a client ended by a signal gives the error "signal: NAME", which
// signalThatEndedChild (process/child_process.h) turns back into the signal.
// While the client runs, SIGINT and SIGQUIT are left to it and SIGTERM and
// SIGHUP sent to the program are passed on to it, and when it stops the program
// stops alike until it is continued (runInForeground).
// `client` is the entry launchableClient (launch_plan.h) gave for the word, null
// when it named no such client: that run is refused once the probe is done.
Status launch(const ClientInfo* client, const std::vector<std::string>& args);

}  // namespace velnor
