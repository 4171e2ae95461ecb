// The command line of a tool, read the way command-line programs read theirs.
//
// `--help` anywhere before `--` prints the tool's usage on standard output (exit status 0). A
// word that starts with "-" is an option unless it follows `--`: an unknown option, an option
// without its value (none starts with "-"), an option given twice, a missing required option or
// a positional argument too many or too few prints one line that names it, then the usage, on
// standard error (exit status 2). Nothing else is printed and nothing is written.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kq::tools {

// An option, named with its dashes ("--package"); a flag takes no value.
struct Option {
  std::string_view name;
  bool flag = false;
  bool required = false;
};

// What one command line of a tool may hold.
struct Syntax {
  std::string_view program;  // "velquor-deploy"
  std::string_view usage;    // every usage line, each ending in "\n"
  std::vector<Option> options;
  std::vector<std::string_view> positional;  // their names, in order ("DIR", "OUT")
};

// What a command line gave: the positional arguments in order, each option's value ("" for a
// flag).
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> options;

  bool has(std::string_view option) const { return options.contains(option); }
  std::optional<std::string> value(std::string_view option) const;
};

// Reads `words` (the command line after the program name, or after a command word) against
// `syntax`. On --help or a usage error the error is the exit status, its text already printed.
std::expected<Arguments, int> read_arguments(std::span<char* const> words, const Syntax& syntax);

// Whether `words` asks for help: "--help" before any "--".
bool asks_for_help(std::span<char* const> words);

// Prints the usage on standard output; returns 0.
int print_usage(const Syntax& syntax);

// Prints "PROGRAM: `line`" and the usage on standard error; returns 2.
int usage_error(const Syntax& syntax, std::string_view line);

// A decimal number from `min` to `max` (digits only, no sign or space), or nothing.
std::optional<std::uint64_t> read_number(std::string_view text, std::uint64_t min,
                                         std::uint64_t max);

}  // namespace kq::tools
