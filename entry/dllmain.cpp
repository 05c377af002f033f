// The module entry point of the Windows library. Loading never fails, and
// the filter keeps nothing here: message texts are looked up under the
// module handle that the host passes to each import.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    // The filter starts no threads and keeps no per-thread state, so it
    // has no use for thread attach and detach notifications.
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
    return TRUE;
}
