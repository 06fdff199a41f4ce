// Windows: ShellExecuteW opens the address with the handler the user chose
// for its scheme, as the system's own "start" does. The handler may be a
// shell extension reached through COM, which the calling thread therefore
// joins first, as ShellExecuteW's contract asks.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "base/win32.h"
#include "process/url_opener.h"

namespace velnor {

void openAddress(std::string_view address) {
  const HRESULT joined = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  (void)::ShellExecuteW(nullptr, L"open", widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (SUCCEEDED(joined)) ::CoUninitialize();
}

}  // namespace velnor
