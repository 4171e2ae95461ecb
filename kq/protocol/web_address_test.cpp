#include "kq/protocol/web_address.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kq::protocol {
namespace {

struct Case {
  std::string address;
  bool accepted;
  // Whether the WHATWG parser, asked whether the address is already in its canonical form with
  // nothing but a host name, a port and a path, gives the same answer. Where our grammar is
  // stricter than the parser on purpose (trailing dots, label lengths, port 0, leading hyphens,
  // percent escapes), the parser is not asked.
  bool parser_agrees = true;
};

std::string label(char c, std::size_t n) { return std::string(n, c); }

std::vector<Case> cases() {
  const std::string host253 = label('a', 63) + "." + label('b', 63) + "." + label('c', 63) + "." +
                              label('d', 61);
  std::string path_to_512 = "https://a.example/";
  path_to_512 += label('p', 512 - path_to_512.size());
  return {
      {"https://a/b", true},
      {"https://a/b/", false},
      {"https://a", false},
      {"https://a/", false},
      {"https://a/b//c", false},
      {"https://Example.com/b", false},
      {"https://-a.com/b", false, false},
      {"https://a-.com/b", false, false},
      {"https://" + label('a', 64) + ".com/b", false, false},
      {"https://" + label('a', 63) + ".com/b", true},
      {"https://" + host253 + "/b", true},
      {"https://" + host253 + "e/b", false, false},
      {"https://192.168.0.1/b", false},
      {"https://example.123/b", false},
      {"https://a.0x/b", false},
      {"https://a.0x1f/b", false},
      {"https://a.0xg/b", true},
      {"https://a.com./b", false, false},
      {"https://a.com:8443/b", true},
      {"https://a.com:443/b", false},
      {"https://a.com:0/b", false, false},
      {"https://a.com:08443/b", false},
      {"https://a.com:/b", false},
      {"https://a.com:65535/b", true},
      {"https://a.com:65536/b", false},
      {"https://a.com:1:2/b", false},
      {"https://user@a.com/b", false},
      {"https://a.com/b?q=1", false},
      {"https://a.com/b#f", false},
      {"https://a.com/%41", false, false},
      {"https://[::1]/b", false},
      {"https://a.com/./b", false},
      {"https://a.com/b/..", false},
      {"https://a.com/A-z.0_9~", true},
      {"https://a_b.com/c", false, false},
      {"http://a.com/b", false},
      {"wss://a.com/b", false},
      {"https://a.com/b c", false},
      {path_to_512, true},
      {path_to_512 + "p", false, false},
  };
}

// One run of Node over every address the parser is asked about: a line "1" or "0" each.
std::vector<bool> parser_verdicts(const std::vector<std::string>& addresses) {
  const std::string list = ::testing::TempDir() + "/kq-urls-" + std::to_string(::getpid());
  {
    std::ofstream out(list);
    for (const std::string& a : addresses) out << a << "\n";
  }
  const std::string script =
      "const lines=require('fs').readFileSync(process.argv[1],'utf8').split('\\n').slice(0,-1);"
      "for(const a of lines){let ok=false;try{const u=new URL(a);"
      "ok=u.href===a&&u.protocol==='https:'&&!u.username&&!u.password&&!u.search&&!u.hash&&"
      "!/^[0-9.]+$/.test(u.hostname)&&!u.hostname.startsWith('[')&&u.pathname!=='/'&&"
      "!u.pathname.endsWith('/')&&!u.pathname.includes('//');}catch(e){}"
      "console.log(ok?'1':'0');}";
  const std::string command = "node -e \"" + script + "\" " + list;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<bool> verdicts;
  char line[8];
  while (pipe && std::fgets(line, sizeof line, pipe.get()) != nullptr) verdicts.push_back(line[0] == '1');
  std::remove(list.c_str());
  return verdicts;
}

TEST(WebAddress, Grammar) {
  for (const Case& c : cases()) EXPECT_EQ(check_web_address(c.address), c.accepted) << c.address;
}

TEST(WebAddress, AgreesWithTheWhatwgParser) {
  std::vector<std::string> asked;
  std::vector<bool> expected;
  for (const Case& c : cases()) {
    if (!c.parser_agrees) continue;
    asked.push_back(c.address);
    expected.push_back(c.accepted);
  }
  const std::vector<bool> verdicts = parser_verdicts(asked);
  ASSERT_EQ(verdicts.size(), asked.size()) << "node did not answer for every address";
  for (std::size_t i = 0; i < asked.size(); ++i)
    EXPECT_EQ(verdicts[i], expected[i]) << asked[i];
}

TEST(WebAddress, Ports) {
  for (const char* port : {"1", "8443", "65535", "442", "444"}) EXPECT_TRUE(check_web_port(port)) << port;
  for (const char* port : {"", "0", "443", "65536", "99999", "123456", "08443", "+1", "1a"})
    EXPECT_FALSE(check_web_port(port)) << port;
}

TEST(WebAddress, PathSegments) {
  EXPECT_FALSE(has_bad_path_segment("a/b.c/~_-"));
  for (const char* path : {"", "a/", "/a", "a//b", ".", "a/..", "a/b%20", "a b"})
    EXPECT_TRUE(has_bad_path_segment(path)) << path;
}

}  // namespace
}  // namespace kq::protocol
