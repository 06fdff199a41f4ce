// bcryptprimitives.dll for wine 8, which lacks it: the Windows builds of the
// real clients (claude.exe, codex.exe) draw random bytes through its
// ProcessPrng, here over the system's RtlGenRandom (advapi32's
// SystemFunction036). Built only for the Windows real-client tests, and
// placed in the test prefix's system folder (tests/windows.cmake); Windows
// itself has its own.
#include <windows.h>

extern "C" BOOLEAN NTAPI SystemFunction036(PVOID buffer, ULONG length);

extern "C" __declspec(dllexport) BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T length) {
  while (length > 0) {
    const ULONG chunk = length > 0x40000000 ? 0x40000000 : static_cast<ULONG>(length);
    if (!SystemFunction036(data, chunk)) return FALSE;
    data += chunk;
    length -= chunk;
  }
  return TRUE;
}
