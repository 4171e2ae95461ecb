// https-server: the test HTTPS server as a program, serving one directory on 127.0.0.1.
//
//   https-server --chain CHAIN.pem --key KEY.pem --port N --prefix /PATH/ --dir DIR [--seconds N]
//
// Answers GET PREFIX + NAME with the file DIR/NAME (404 when it is missing; no subfolders).
// Prints "listening 127.0.0.1:PORT" once it accepts connections, then "GET PATH" for each request
// it has answered, and serves for --seconds (default 60) before it exits. Test code only.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "tools/https-server/https_server.h"

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required : {"--chain", "--key", "--prefix", "--dir"}) {
    if (!args.contains(required)) {
      std::fprintf(stderr, "https-server: %s missing\n", required);
      return 2;
    }
  }
  const auto port = static_cast<std::uint16_t>(std::strtoul(args["--port"].c_str(), nullptr, 10));
  const long seconds = args.contains("--seconds") ? std::strtol(args["--seconds"].c_str(), nullptr, 10) : 60;
  auto server = kq::testing::HttpsServer::start(args["--chain"], args["--key"], port);
  if (!server) {
    std::fprintf(stderr, "https-server: %s\n", server.error().text().c_str());
    return 1;
  }
  (*server)->serve_directory(args["--prefix"], args["--dir"]);
  std::printf("listening 127.0.0.1:%u\n", static_cast<unsigned>((*server)->port()));
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::size_t printed = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto seen = (*server)->requests();
    for (; printed < seen.size(); ++printed) {
      std::printf("%s %s\n", seen[printed].method.c_str(), seen[printed].path.c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}
