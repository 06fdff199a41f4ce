// Windows: ShellExecuteW opens the address with the handler the user chose
// for its scheme, as the system's own "start" does.
#include <windows.h>

#include <shellapi.h>

#include "base/win32.h"
#include "process/url_opener.h"

namespace velnor {

void openAddress(std::string_view address) {
  (void)::ShellExecuteW(nullptr, L"open", widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace velnor
