// The bash completion of `divezor`: subcommands, their options and their choice words.
#pragma once

#include "cli/options.h"

#include <string>

namespace divezor::cli {

/// The bash completion script: `_divezor` completes the subcommand, the options of the
/// subcommand given (after "-"), the choice of its first word (get|set|system, tcp|rtu) and
/// file names for the options that take a file; `complete` binds it to `divezor`.
std::string BashCompletion();

} // namespace divezor::cli
