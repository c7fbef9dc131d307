#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Requests this runtime hands to other programs of the device (the browser, the
// phone's dialler, the display's orientation, a message box). Each request is
// written as one line to the debug output and recorded; tests read the record and
// choose the answers.

enum class HandoffKind { Program, PhoneCall, SetRotation, Message };

struct HandoffRequest {
  HandoffKind kind;
  std::string target;    // program name, phone number, quarter turns ("1"), or message caption
  std::string argument;  // command line, or the message text
};

// Starts a program with a command line; false when the start fails.
bool handoffStartProgram(std::string_view program, std::string_view commandLine) noexcept;
// Dials a number (the user is asked first); false when the call fails.
bool handoffPhoneCall(std::string_view number) noexcept;
// Display orientation as quarter turns clockwise (0..3).
int handoffDisplayOrientation() noexcept;
void handoffSetDisplayOrientation(int quarterTurns) noexcept;
// Shows a message to the user.
void handoffShowMessage(std::string_view caption, std::string_view text) noexcept;

// Test hooks.
std::vector<HandoffRequest> handoffRecordForTest() noexcept;
void handoffResetForTest() noexcept;  // clears the record; starts and calls succeed; orientation 0
void handoffSetFailuresForTest(bool programFails, bool phoneCallFails) noexcept;

}  // namespace platform
