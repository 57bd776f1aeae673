#pragma once

#include "cli/CliOptions.h"

#include <cstdio>

// Exit statuses of duzere-cli.
inline constexpr int kExitWritten = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitWrittenWithProblems = 3;
inline constexpr int kExitInterrupted = 130;

class TerminalUi;

// Runs the drop and the build that the options describe, or lists the
// settings. The summary line and the listing go to `out`, messages to
// `errors`; `ui` stands for the windows.
int RunCli(const CliOptions& options, TerminalUi& ui, std::FILE* out, std::FILE* errors);

// The whole program: parses arguments (without the program name), prints help
// or version to `out`, and runs. A QCoreApplication must exist. undecodable
// lists the arguments whose bytes were not valid UTF-8, as decoded.
int CliMain(const QStringList& arguments, std::FILE* out, std::FILE* errors,
            const QStringList& undecodable = {});

// The arguments of main() after the program name, decoded from UTF-8; those
// that are not valid UTF-8 are also added to undecodable.
QStringList DecodeArguments(int argc, const char* const* argv, QStringList& undecodable);
