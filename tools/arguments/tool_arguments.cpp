/*
 * Turns a tool's words into positionals and options checked against its Syntax, and parses bounded
 * decimal numbers. read_arguments looks for a help request first, then walks the words once, and
 * checks for missing required options and positionals only after the walk. Each refusal goes
 * through usage_error, so a caller that gets an error only has to exit with the status it carries.
 */
#include "tools/arguments/tool_arguments.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace kq::tools {
namespace {

// The pointer points into `syntax.options`, so it holds only while that vector lives unchanged.
const Option* find_option(const Syntax& syntax, std::string_view name) {
  const auto it = std::ranges::find(syntax.options, name, &Option::name);
  return it == syntax.options.end() ? nullptr : &*it;
}

}  // namespace

// A flag that was given yields an empty string, while an absent option yields nothing.
std::optional<std::string> Arguments::value(std::string_view option) const {
  const auto it = options.find(option);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

bool asks_for_help(std::span<char* const> words) {
  for (const char* word : words) {
    const std::string_view text = word;
    if (text == "--") return false;
    if (text == "--help") return true;
  }
  return false;
}

int print_usage(const Syntax& syntax) {
  std::fwrite(syntax.usage.data(), 1, syntax.usage.size(), stdout);
  std::fflush(stdout);
  return 0;
}

int usage_error(const Syntax& syntax, std::string_view line) {
  // A string_view need not end in a null byte, so the precision bounds what is printed.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(syntax.program.size()),
               syntax.program.data(), static_cast<int>(line.size()), line.data());
  std::fwrite(syntax.usage.data(), 1, syntax.usage.size(), stderr);
  return 2;
}

std::expected<Arguments, int> read_arguments(std::span<char* const> words, const Syntax& syntax) {
  if (asks_for_help(words)) return std::unexpected(print_usage(syntax));
  const auto refuse = [&](const std::string& line) {
    return std::unexpected(usage_error(syntax, line));
  };
  Arguments arguments;
  bool options_end = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (!options_end && word == "--") {
      options_end = true;
      continue;
    }
    // A lone "-" also counts as an option here, and is refused as unknown unless it follows "--".
    if (options_end || !word.starts_with("-")) {
      if (arguments.positional.size() == syntax.positional.size()) {
        return refuse("unexpected argument " + std::string(word));
      }
      arguments.positional.emplace_back(word);
      continue;
    }
    const Option* option = find_option(syntax, word);
    if (option == nullptr) return refuse("unknown argument " + std::string(word));
    if (arguments.has(word)) return refuse("repeated argument " + std::string(word));
    std::string value;
    if (!option->flag) {
      // With "--out --force", "--out" is refused instead of taking "--force" as its value.
      if (i + 1 == words.size() || std::string_view(words[i + 1]).starts_with("-")) {
        return refuse(std::string(word) + " needs a value");
      }
      value = words[++i];
    }
    arguments.options.emplace(word, std::move(value));
  }
  for (const Option& option : syntax.options) {
    if (option.required && !arguments.has(option.name)) {
      return refuse("missing " + std::string(option.name));
    }
  }
  if (arguments.positional.size() < syntax.positional.size()) {
    // The count given indexes the first missing name: with DIR and OUT expected and one word
    // given, index 1 names OUT.
    return refuse("missing " + std::string(syntax.positional[arguments.positional.size()]));
  }
  return arguments;
}

std::optional<std::uint64_t> read_number(std::string_view text, std::uint64_t min,
                                         std::uint64_t max) {
  // all_of holds for empty text, hence the separate test.
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 18446744073709551616, one past the 64-bit maximum, passes the digit test but sets `error`
  // here.
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

}  // namespace kq::tools
