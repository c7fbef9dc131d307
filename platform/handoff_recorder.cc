/*
 * Each hand-off call writes one debug line and appends a HandoffRequest to a shared record.
 * Program starts and phone calls answer from failure flags, and the orientation is only stored.
 * All shared state sits behind one mutex, and the test hooks read or reset it.
 */
#include "platform/handoff_recorder.h"

#include <mutex>

#include "platform/debug_output.h"

namespace platform {
namespace {

std::mutex gMutex;
std::vector<HandoffRequest> gRecord;
bool gProgramFails = false;
bool gPhoneCallFails = false;
int gOrientation = 0;

void record(HandoffKind kind, std::string_view target, std::string_view argument,
            std::string_view logLine) {
  // The debug line is written before the lock is taken, so gMutex is never held while writing it.
  writeDebugLine(logLine);
  std::lock_guard lock(gMutex);
  gRecord.push_back({kind, std::string(target), std::string(argument)});
}

}  // namespace

bool handoffStartProgram(std::string_view program, std::string_view commandLine) noexcept {
  record(HandoffKind::Program, program, commandLine,
         "zarn: hand-off to " + std::string(program) + " " + std::string(commandLine));
  // The lock is taken again here because record() has released it; the mutex is not recursive, so
  // it cannot be held around that call.
  std::lock_guard lock(gMutex);
  return !gProgramFails;
}

bool handoffPhoneCall(std::string_view number) noexcept {
  record(HandoffKind::PhoneCall, number, {}, "zarn: hand-off of a phone call to " + std::string(number));
  std::lock_guard lock(gMutex);
  return !gPhoneCallFails;
}

int handoffDisplayOrientation() noexcept {
  std::lock_guard lock(gMutex);
  return gOrientation;
}

void handoffSetDisplayOrientation(int quarterTurns) noexcept {
  // Masking keeps the two low bits: 5 becomes 1 and -1 becomes 3.
  std::string turns = std::to_string(quarterTurns & 3);
  record(HandoffKind::SetRotation, turns, {}, "zarn: display orientation set to " + turns + " quarter turns");
  std::lock_guard lock(gMutex);
  gOrientation = quarterTurns & 3;
}

void handoffShowMessage(std::string_view caption, std::string_view text) noexcept {
  record(HandoffKind::Message, caption, text,
         "zarn: message \"" + std::string(caption) + "\": " + std::string(text));
}

std::vector<HandoffRequest> handoffRecordForTest() noexcept {
  std::lock_guard lock(gMutex);
  return gRecord;
}

void handoffResetForTest() noexcept {
  std::lock_guard lock(gMutex);
  gRecord.clear();
  gProgramFails = false;
  gPhoneCallFails = false;
  gOrientation = 0;
}

void handoffSetFailuresForTest(bool programFails, bool phoneCallFails) noexcept {
  std::lock_guard lock(gMutex);
  gProgramFails = programFails;
  gPhoneCallFails = phoneCallFails;
}

}  // namespace platform
