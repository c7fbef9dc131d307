#pragma once

#include <string>
#include <string_view>
#include <vector>

// The command line of the process as one UTF-16 string, and its argument vector.

inline constexpr size_t kMaxArguments = 20;
inline constexpr std::u16string_view kProgramName = u"zarn.exe";

// Splits a command line into at most kMaxArguments entries, the program name first.
// Blanks and line feeds separate words (tabs do not); a word in double quotes may hold
// blanks, and a quoted word without its closing quote is dropped. Words past the limit
// are skipped.
std::vector<std::u16string> wince_splitCommandLine(std::u16string_view line,
                                                   std::u16string_view programName);

// The command line that the arguments of a process start (argv[1..], UTF-8) stand for:
// the words joined by blanks, each word that is empty or holds a blank or a line feed
// enclosed in double quotes, so that splitting gives the words back. Bytes that are not
// UTF-8 become U+FFFD.
std::u16string wince_commandLineFromArgs(int argc, const char* const* argv);
