#pragma once

#include <cstdint>

struct UpcallQueue;

// What the host calls of the subsystems around it. Until each subsystem exists these are
// placeholders; each subsystem replaces its group with the real functions of these names.

// Display: the UI thread with the main and form windows.
int32_t window_startUiThread() noexcept;  // 0; starts the UI thread and waits for it
int32_t window_stopUiThread() noexcept;   // 0; closes the windows, waits for the thread
int32_t window_isPaused() noexcept;       // non-zero while the main window is deactivated

// Push registry.
void push_loadList(int32_t startListening) noexcept;
void push_resumeListeners() noexcept;
void push_afterVmExit() noexcept;
void push_shutdown() noexcept;

// Messaging: the SMS service centre number ("+..."), or null; the clean-up after a run.
const char* wma_getSmsc() noexcept;
void wma_closeAll() noexcept;

// Files (implemented by the file back end in native/storage): start and end hooks, and the
// kind of a device path given as UTF-16 units and a length: 2 a directory, 1 a file, -1 nothing.
int32_t file_init() noexcept;
int32_t file_term(int32_t exitValue) noexcept;
int32_t file_exists(const char16_t* path, int32_t length) noexcept;

// Media: the clean-up of the virtual-machine thread.
void media_coUninitialize() noexcept;

// Application manager: its upcall queue (null while it does not exist), and an install
// request handed over by a second instance (a zero-terminated UTF-8 URL).
UpcallQueue* ams_getUpcallQueue() noexcept;
void ams_setUpcallQueue(UpcallQueue* queue) noexcept;
void ams_postInstallRequest(const char* url) noexcept;
