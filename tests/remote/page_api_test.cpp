// The page's HTTP interface against the real server on loopback, inside a private network
// namespace. Commands go to a recorder in place of the group.
#include <gtest/gtest.h>
#include <httplib.h>
#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#endif

#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/Sockets.h"
#include "remote/PageServer.h"
#include "support/PrivateNetwork.h"

namespace vantrel::test {
namespace {

using Json = nlohmann::json;
constexpr int kPort = 48080;
// The Host header every request sends; the server answers 421 to another host or another port.
const std::string kHost = "127.0.0.1:48080";

// A cockpit with one local PC and one heard peer, served on loopback, where commands go into a
// recorder instead of being sent. cockpit, mutex and sent are declared before page, so all of them
// exist when page is built and its callback captures this.
struct Server {
  std::shared_ptr<Cockpit> cockpit = std::make_shared<Cockpit>("COCKPIT-1");
  std::mutex mutex;
  std::vector<std::string> sent;
  // The callback may run on a server thread while the test reads sent, hence the lock.
  PageServer page{cockpit, [this](const std::string& text) {
                    std::lock_guard<std::mutex> lock(mutex);
                    sent.push_back(text);
                    return std::string();
                  }};
  Server() {
    PcState here;
    here.Computer = "COCKPIT-1";
    here.Panel = "A320";
    here.Running = true;
    here.InstrumentsRunning = 2;
    here.InstrumentsExpected = 3;
    here.Panels = {"A320", "B737"};
    cockpit->setLocal(here);
    PcState other;
    other.Computer = "COCKPIT-2";
    other.Panel = "C172";
    // Adds COCKPIT-2 as the one peer that the state test expects.
    cockpit->heard(other, 0);
    PageConfig config;
    config.Address = "127.0.0.1";
    config.Port = kPort;
    config.Pin = "123456";
    // Lets a Host header carrying the computer's name through the host check, in any letter case,
    // as the "computer's name" case below shows.
    config.HostNames = {"COCKPIT-1"};
    // An empty string means the page started; a failure is reported as a failed expectation, not
    // an exception.
    const std::string problem = page.start(config);
    EXPECT_EQ(problem, "");
  }
  // Returns a copy taken under the lock, so the caller can read it while the server may still
  // append.
  std::vector<std::string> sentNow() {
    std::lock_guard<std::mutex> lock(mutex);
    return sent;
  }
};

// Timeouts keep a stuck server from hanging a test: 3 s to connect, 5 s per read.
httplib::Client client() {
  httplib::Client c("127.0.0.1", kPort);
  c.set_connection_timeout(3, 0);
  c.set_read_timeout(5, 0);
  return c;
}

struct Paired {
  std::string cookie;
  std::string csrf;
};

// Pairs with the PIN and returns the session cookie's name=value part together with the CSRF token
// from the JSON body; any failed step yields an empty Paired, which callers check.
Paired pair(const std::string& pin = "123456") {
  auto c = client();
  auto r = c.Post("/api/pair", {{"Host", kHost}}, Json{{"pin", pin}}.dump(), "application/json");
  EXPECT_TRUE(r);
  if (!r || r->status != 200) return {};
  std::string cookie = r->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
  // For example "vantrel_session=abc; HttpOnly; SameSite=Strict" becomes "vantrel_session=abc",
  // the form a Cookie header takes.
  return {cookie.substr(0, cookie.find(';')), Json::parse(r->body)["csrf"].get<std::string>()};
}

// -1 stands for no response at all, such as a refused connection or a timeout.
int status(const httplib::Result& r) { return r ? r->status : -1; }

// The threads of this process now.
std::size_t threads() {
  std::size_t n = 0;
#ifdef _WIN32
  const HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  // Returns 0 if the snapshot fails; the flood test asserts a count above zero.
  if (all == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 t{};
  t.dwSize = sizeof t;
  for (BOOL more = Thread32First(all, &t); more; more = Thread32Next(all, &t))
    if (t.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(all);
#else
  // Each entry under /proc/self/task is one thread of this process.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
#endif
  return n;
}

TEST(PageApi, PairsAndRefusesEveryCallWithoutItsCredentials) {
  if (!inPrivateNetwork()) return;
  Server s;
  auto c = client();
  auto page = c.Get("/", {{"Host", kHost}});
  ASSERT_EQ(status(page), 200);
  // The page must stay under 100 KiB and load nothing from outside.
  EXPECT_LT(page->body.size(), 100u * 1024);
  EXPECT_NE(page->body.find("/api/events"), std::string::npos);
  EXPECT_EQ(page->body.find("http://"), std::string::npos) << "nothing from outside";
  EXPECT_EQ(
      status(c.Post("/api/pair", {{"Host", kHost}}, R"({"pin":"000000"})", "application/json")),
      403);

  const Paired p = pair();
  ASSERT_FALSE(p.cookie.empty());
  // Carries all three credentials: host, session cookie and CSRF token.
  const httplib::Headers good = {{"Host", kHost}, {"Cookie", p.cookie}, {"X-CSRF-Token", p.csrf}};
  auto state = c.Get("/api/state", good);
  ASSERT_EQ(status(state), 200);
  const Json j = Json::parse(state->body);
  EXPECT_EQ(j["computer"], "COCKPIT-1");
  EXPECT_EQ(j["panel"], "A320");
  EXPECT_EQ(j["running"], true);
  EXPECT_EQ(j["instruments"], (Json{{"running", 2}, {"expected", 3}}));
  EXPECT_EQ(j["panels"], (Json{"A320", "B737"}));
  EXPECT_EQ(j["csrf"], p.csrf);
  ASSERT_EQ(j["peers"].size(), 1u);
  EXPECT_EQ(j["peers"][0]["computer"], "COCKPIT-2");
  EXPECT_EQ(j["peers"][0]["panel"], "C172");
  EXPECT_TRUE(j["peers"][0].contains("instruments"));

  struct Case {
    const char* what;
    const char* method;
    const char* path;
    httplib::Headers headers;
    std::string body;
    int status;
  };
  const std::string cmd = R"({"command":"PNL:B737"})";
  // The expected codes show which check wins: a foreign host gets 421 even with valid credentials,
  // a missing or made-up session 401, a missing, wrong or cross-origin token 403, unknown paths
  // 404, an oversize body 413, and a malformed or non-PNL command 400.
  const Case cases[] = {
      {"state without a session", "GET", "/api/state", {{"Host", kHost}}, "", 401},
      {"events without a session", "GET", "/api/events", {{"Host", kHost}}, "", 401},
      {"a made-up session",
       "GET",
       "/api/state",
       {{"Host", kHost}, {"Cookie", "vantrel_session=0123456789abcdef"}},
       "",
       401},
      {"command without a session",
       "POST",
       "/api/command",
       {{"Host", kHost}, {"X-CSRF-Token", p.csrf}},
       cmd,
       401},
      {"command without a token",
       "POST",
       "/api/command",
       {{"Host", kHost}, {"Cookie", p.cookie}},
       cmd,
       403},
      {"command with a wrong token",
       "POST",
       "/api/command",
       {{"Host", kHost}, {"Cookie", p.cookie}, {"X-CSRF-Token", p.csrf + "0"}},
       cmd,
       403},
      {"command from a foreign page",
       "POST",
       "/api/command",
       {{"Host", kHost},
        {"Cookie", p.cookie},
        {"X-CSRF-Token", p.csrf},
        {"Origin", "http://evil.example"}},
       cmd,
       403},
      {"a foreign host, page", "GET", "/", {{"Host", "evil.example:48080"}}, "", 421},
      {"a foreign host, state",
       "GET",
       "/api/state",
       {{"Host", "evil.example:48080"}, {"Cookie", p.cookie}},
       "",
       421},
      {"a foreign host, pair",
       "POST",
       "/api/pair",
       {{"Host", "evil.example:48080"}},
       R"({"pin":"123456"})",
       421},
      {"a foreign host, command",
       "POST",
       "/api/command",
       {{"Host", "evil.example"}, {"Cookie", p.cookie}, {"X-CSRF-Token", p.csrf}},
       cmd,
       421},
      {"the right address, another port", "GET", "/", {{"Host", "127.0.0.1:8080"}}, "", 421},
      {"the computer's name", "GET", "/", {{"Host", "cockpit-1:48080"}}, "", 200},
      {"a file", "GET", "/etc/passwd", {{"Host", kHost}}, "", 404},
      {"a listing", "GET", "/api/", {{"Host", kHost}}, "", 404},
      {"an oversize body", "POST", "/api/command", good,
       R"({"command":"PNL:)" + std::string(8000, 'x') + "\"}", 413},
      {"not JSON", "POST", "/api/command", good, "PNL:B737", 400},
      {"another kind", "POST", "/api/command", good, R"({"command":"XPL:B737"})", 400},
      {"no field", "POST", "/api/command", good, R"({"command":"PNL"})", 400},
      {"a shell line", "POST", "/api/command", good, R"({"command":"rm -rf /"})", 400},
      {"a second item of another kind", "POST", "/api/command", good,
       R"({"command":"PNL:Start|RUN:x"})", 400},
      {"8-bit text", "POST", "/api/command", good, R"({"command":"PNL:\u00e9"})", 400},
      {"a number", "POST", "/api/command", good, R"({"command":7})", 400},
      {"an unknown computer", "POST", "/api/command", good,
       R"({"command":"PNL:Stop","computer":"COCKPIT-9"})", 404},
      {"a computer name with a colon", "POST", "/api/command", good,
       R"({"command":"PNL:Stop","computer":"A:B"})", 400},
  };
  // GET cases send no body; every POST goes as JSON.
  for (const Case& k : cases) {
    auto r = std::string(k.method) == "GET" ? c.Get(k.path, k.headers)
                                            : c.Post(k.path, k.headers, k.body, "application/json");
    EXPECT_EQ(status(r), k.status) << k.what;
  }
  // Every case was refused, so any command that got past a check would show up in the recorder.
  EXPECT_TRUE(s.sentNow().empty()) << "nothing refused was sent";

  // Too many headers.
  httplib::Headers many = good;
  // 60 extra headers are sent; 431 and 400 are both taken as a refusal.
  for (int i = 0; i < 60; ++i) many.emplace("X-Filler-" + std::to_string(i), "1");
  const int tooMany = status(c.Get("/api/state", many));
  EXPECT_TRUE(tooMany == 431 || tooMany == 400) << tooMany;
}

TEST(PageApi, SendsCommandsToTheCockpitOrToOnePc) {
  if (!inPrivateNetwork()) return;
  Server s;
  const Paired p = pair();
  auto c = client();
  const httplib::Headers good = {{"Host", kHost}, {"Cookie", p.cookie}, {"X-CSRF-Token", p.csrf}};
  // Without a computer, or with null, the command passes as it is; with one, each item gets "@"
  // and the name as given, so "PNL:B737|PNL:Start" for cockpit-1 becomes
  // "PNL@cockpit-1:B737|PNL@cockpit-1:Start".
  const std::pair<std::string, std::string> cases[] = {
      {R"({"command":"PNL:B737"})", "PNL:B737"},
      {R"({"command":"PNL:C172|PNL:Start"})", "PNL:C172|PNL:Start"},
      {R"({"command":"PNL:Stop","computer":"COCKPIT-2"})", "PNL@COCKPIT-2:Stop"},
      {R"({"command":"PNL:B737|PNL:Start","computer":"cockpit-1"})",
       "PNL@cockpit-1:B737|PNL@cockpit-1:Start"},
      {R"({"command":"PNL:Kill","computer":null})", "PNL:Kill"},
  };
  for (const auto& [body, datagram] : cases) {
    auto r = c.Post("/api/command", good, body, "application/json");
    ASSERT_EQ(status(r), 200) << body << (r ? r->body : "");
    // back() belongs to this request only if each accepted request records exactly one datagram;
    // the size check after the loop confirms that.
    EXPECT_EQ(s.sentNow().back(), datagram);
  }
  EXPECT_EQ(s.sentNow().size(), std::size(cases));
}

TEST(PageApi, TheSixthWrongPinInAMinuteWaits) {
  if (!inPrivateNetwork()) return;
  Server s;
  auto c = client();
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(
        status(c.Post("/api/pair", {{"Host", kHost}}, R"({"pin":"111111"})", "application/json")),
        403)
        << i;
  EXPECT_EQ(
      status(c.Post("/api/pair", {{"Host", kHost}}, R"({"pin":"111111"})", "application/json")),
      429);
  // The wait is checked before the PIN, so even the right PIN is refused until it ends.
  EXPECT_EQ(
      status(c.Post("/api/pair", {{"Host", kHost}}, R"({"pin":"123456"})", "application/json")),
      429)
      << "not even the right PIN gets through the wait";
}

TEST(PageApi, PushesAChangeWithinASecond) {
  if (!inPrivateNetwork()) return;
  Server s;
  const Paired p = pair();
  std::mutex mutex;
  std::vector<std::pair<std::chrono::steady_clock::time_point, Json>> events;
  std::string buffer;
  std::atomic<bool> done{false};
  // Reads the event stream on its own thread until done is set or the server stops.
  std::thread reader([&] {
    auto c = client();
    c.Get("/api/events", {{"Host", kHost}, {"Cookie", p.cookie}},
          [&](const char* data, std::size_t n) {
            // Chunks need not line up with events, so bytes collect in buffer, each complete event
            // (ended by a blank line) is cut off, and a partial tail waits for the next chunk.
            buffer.append(data, n);
            for (std::size_t end; (end = buffer.find("\n\n")) != std::string::npos;) {
              const std::string event = buffer.substr(0, end);
              buffer.erase(0, end + 2);
              // Events without a "data: " prefix are skipped; substr(6) drops that prefix before
              // parsing the JSON.
              if (event.rfind("data: ", 0) != 0) continue;
              std::lock_guard<std::mutex> lock(mutex);
              events.emplace_back(std::chrono::steady_clock::now(), Json::parse(event.substr(6)));
            }
            // Returning false ends the download, but only when another chunk arrives; stop() ends
            // a quiet stream.
            return !done;
          });
  });
  auto count = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return events.size();
  };
  // Polls for up to 3 s (300 × 10 ms) for the first event, the state sent on connect.
  for (int i = 0; i < 300 && count() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(count(), 1u) << "the state comes at once";
  PcState changed = s.cockpit->view().local;
  changed.Panel = "B737";
  // Taken just before the change, so the measured delay covers the whole push.
  const auto at = std::chrono::steady_clock::now();
  s.cockpit->setLocal(changed);
  for (int i = 0; i < 300 && count() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Set before the stop, so the reader ends on its next chunk or when the stream closes.
  done = true;
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1].second["panel"], "B737");
    EXPECT_LT(events[1].first - at, std::chrono::seconds(1));
    EXPECT_EQ(events[1].second["csrf"], p.csrf);
  }
  s.page.stop();  // ends the stream too
  // Joining only after stop(), since a stream with no further events would never let the reader
  // return.
  reader.join();
}

TEST(PageApi, AFloodOfConnectionsNeitherHangsNorGrows) {
  if (!inPrivateNetwork()) return;
  Server s;
  // Baseline thread count, taken after the server has started.
  const std::size_t before = threads();
  ASSERT_GT(before, 0u);
  // Connections that never send a byte hold what they can until the read timeout.
  std::vector<std::unique_ptr<TcpStream>> idle;
  // 80 connections, each with a 300 ms connect timeout; those that fail are skipped, not counted
  // as errors.
  for (int i = 0; i < 80; ++i) {
    std::string error;
    if (auto c = connectTcp("127.0.0.1", kPort, 300, error)) idle.push_back(std::move(c));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // At most kWorkers plus two threads beyond the baseline, however many connections wait.
  EXPECT_LE(threads(), before + PageServer::kWorkers + 2) << "threads stay bounded";
  // A request during the flood gets an answer or none, but never hangs the program.
  {
    auto c = client();
    // A short connect timeout and a long read timeout, since the request may wait behind the idle
    // connections.
    c.set_connection_timeout(1, 0);
    c.set_read_timeout(8, 0);
    const int during = status(c.Get("/", {{"Host", kHost}}));
    // 200 served, 503 refused, -1 no answer in time; all three count as not hanging.
    EXPECT_TRUE(during == 200 || during == 503 || during == -1) << during;
  }
  // Closing the idle sockets frees whatever they held on the server.
  idle.clear();
  // Once they are gone, the page is served again.
  int after = -1;
  // Retries up to 40 times, 250 ms apart (about 10 s), until the page is served again.
  for (int i = 0; i < 40 && after != 200; ++i) {
    auto c = client();
    after = status(c.Get("/", {{"Host", kHost}}));
    if (after != 200) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_EQ(after, 200);
  // The stop of a server with connections open ends within a few seconds.
  const auto stopAt = std::chrono::steady_clock::now();
  s.page.stop();
  // Stopping must finish within 7 s.
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(7));
}

TEST(PageApi, SaysWhenThePortCannotBeOpened) {
  if (!inPrivateNetwork()) return;
  // first holds the port, so the second server cannot open it.
  Server first;
  auto cockpit = std::make_shared<Cockpit>("X");
  PageServer second(cockpit, [](const std::string&) { return std::string(); });
  PageConfig config;
  config.Address = "127.0.0.1";
  config.Port = kPort;
  config.Pin = "123456";
  EXPECT_NE(second.start(config).find("cannot be opened"), std::string::npos);
  config.Address = "10.1.2.3";  // not this computer's
  config.Port = kPort + 1;
  EXPECT_NE(second.start(config).find("cannot be opened"), std::string::npos);
  // Neither failed start leaves the second server serving.
  EXPECT_FALSE(second.serving());
}

}  // namespace
}  // namespace vantrel::test
