/*
 * Checks that an HTTPS request to a server with a self-signed certificate fails, and fails because
 * of the certificate. The test creates the certificate with openssl, runs openssl s_server as a
 * child process on a loopback port, waits until it accepts connections and then requests it
 * through HttpStream. The answer travels from the coroutine to the test thread through a promise.
 * The child is killed and the folder removed before the final assertions, so a failure there
 * leaves neither behind.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "update/http_stream.h"

extern char** environ;

namespace zuvi::update {
namespace {

// The port in the zeroed address is 0, so the system picks a free one and getsockname reads it
// back. The socket is closed before returning so that the server can bind the same port.
std::uint16_t free_loopback_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(s);
  return ntohs(address.sin_port);
}

bool accepts(std::uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return ok;
}

// Both parameters are taken by value so that the coroutine frame owns them while it is suspended;
// references to the caller's temporaries would dangle.
framework::Task<void> head_into(std::unique_ptr<HttpStream> stream,
                                std::promise<framework::Result<HttpResponseHead>> answer) {
  answer.set_value(co_await stream->head());
}

// A TLS server whose certificate no system authority signed must not be trusted.
TEST(HttpStreamTest, RefusesACertificateOutsideTheSystemStore) {
  // The install script provides the tool: a machine without it is broken, not exempt.
  ASSERT_EQ(std::system("command -v openssl >/dev/null 2>&1"), 0) << "openssl not installed (scripts/install-deps.sh)";
  const auto dir = std::filesystem::temp_directory_path() / ("zuvi-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  const auto make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" + key +
                         "' -out '" + cert + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make_cert.c_str()), 0);

  const auto port = free_loopback_port();
  const auto accept_at = "127.0.0.1:" + std::to_string(port);
  // With -www the server answers requests with a status page, so a client that accepted the
  // certificate would receive a head and fail the test.
  const char* argv[] = {"openssl", "s_server", "-quiet", "-www", "-accept", accept_at.c_str(),
                        "-cert", cert.c_str(), "-key", key.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t server = 0;
  ASSERT_EQ(posix_spawnp(&server, "openssl", &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Waits at most 200 x 20 ms, about 4 seconds. A request sent before the server listens would be
  // refused as a connection and never reach the certificate.
  for (int i = 0; i < 200 && !accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));

  framework::TaskRuntime runtime(1, 2);
  HttpRequestSettings settings;
  settings.proxy = "";
  std::promise<framework::Result<HttpResponseHead>> answer;
  auto future = answer.get_future();
  runtime.spawn(head_into(HttpStream::start(runtime, "https://127.0.0.1:" + std::to_string(port) + "/", settings),
                          std::move(answer)));
  // Blocks until the coroutine has answered; the server must stay alive until then, so it is
  // killed only afterwards.
  const auto head = future.get();
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(head);
  // A refused connection would satisfy the assertion above as well; the message ties the failure
  // to the certificate.
  EXPECT_NE(head.error().message.find("certificate"), std::string::npos) << head.error().message;
}

}  // namespace
}  // namespace zuvi::update
