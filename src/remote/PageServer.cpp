#include "remote/PageServer.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>

#include "net/Datagram.h"

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

const char* const kCookie = "vantrel_session";
constexpr auto kSessionLife = std::chrono::hours(12);
constexpr auto kPinWindow = std::chrono::minutes(1);
// Wrong PINs from all addresses together in a minute, before every pairing waits.
constexpr int kMaxWrongPinsAll = 30;
constexpr std::size_t kMaxAddresses = 256;
constexpr std::size_t kMaxCommand = 512;

std::string randomToken() {
  static std::mutex mutex;
  static std::random_device device;
  std::lock_guard<std::mutex> lock(mutex);
  static const char* const hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 8; ++i) {
    const auto word = device();
    for (int b = 0; b < 8; ++b) out += hex[(word >> (4 * b)) & 0xF];
  }
  return out;
}

bool sameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void reply(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& why) {
  reply(res, status, Json{{"error", why}});
}

Json pcJson(const PcState& s) {
  return {{"computer", s.Computer},
          {"version", s.Version},
          {"panel", s.Panel},
          {"running", s.Running},
          {"instruments", {{"running", s.InstrumentsRunning}, {"expected", s.InstrumentsExpected}}},
          {"panels", s.Panels},
          {"page", s.Page}};
}

// A command the ordinary datagrams carry: items "PNL:<word or aircraft id>", printable
// 7-bit text. Its items, or none when it is not one.
std::vector<CommandItem> commandItems(const std::string& text) {
  if (text.empty() || text.size() > kMaxCommand) return {};
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return {};
  const std::vector<std::string> parts = splitDelimited(text, '|');
  std::vector<CommandItem> items = parseDatagram(text);
  if (items.empty() || items.size() != parts.size()) return {};
  for (const CommandItem& item : items)
    if (item.Kind != "PNL") return {};
  return items;
}

// Runs every connection on one of a fixed number of threads. When all are busy and a few
// more wait, the next connection is served on the accepting thread and answered 503 at
// once, so neither threads nor open sockets grow with a flood.
class BoundedQueue : public httplib::TaskQueue {
 public:
  explicit BoundedQueue(int workers) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~BoundedQueue() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (jobs_.size() < kMaxWaiting && !stopping_) {
        jobs_.push_back(std::move(fn));
        cv_.notify_one();
        return;
      }
    }
    overloaded() = true;
    fn();
    overloaded() = false;
  }

  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ && threads_.empty()) return;
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

  static bool& overloaded() {
    thread_local bool flag = false;
    return flag;
  }

 private:
  static constexpr std::size_t kMaxWaiting = 8;
  void work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        fn = std::move(jobs_.front());
        jobs_.pop_front();
      }
      fn();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace

struct PageServer::Impl {
  std::shared_ptr<Cockpit> cockpit;
  SendDatagram send;
  PageConfig config;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::atomic<int> streams{0};
  std::atomic<bool> stopping{false};

  struct Session {
    std::string csrf;
    Clock::time_point created;
  };
  std::mutex mutex;                                            // guards the two below
  std::map<std::string, Session> sessions;                     // by cookie value
  std::map<std::string, std::deque<Clock::time_point>> wrong;  // by remote address

  std::vector<std::string> allowedHosts() const {
    const std::string port = ":" + std::to_string(config.Port);
    std::vector<std::string> hosts{lowerName(config.Address) + port};
    for (const auto& name : config.HostNames) hosts.push_back(lowerName(name) + port);
    if (config.Address == "127.0.0.1") hosts.push_back("localhost" + port);
    return hosts;
  }

  // The session of the request's cookie, or nullptr.
  std::optional<Session> session(const httplib::Request& req) {
    const std::string cookies = req.get_header_value("Cookie");
    const std::string key = std::string(kCookie) + "=";
    std::size_t pos = 0;
    while (pos < cookies.size()) {
      std::size_t end = cookies.find(';', pos);
      if (end == std::string::npos) end = cookies.size();
      std::string part = cookies.substr(pos, end - pos);
      part.erase(0, part.find_first_not_of(' '));
      if (part.rfind(key, 0) == 0) {
        const std::string token = part.substr(key.size());
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = sessions.find(token);
        if (it != sessions.end() && Clock::now() - it->second.created < kSessionLife)
          return it->second;
      }
      pos = end + 1;
    }
    return std::nullopt;
  }

  // Wrong PINs of the last minute from address, and from everyone.
  std::pair<std::size_t, std::size_t> wrongPins(const std::string& address) {
    const auto now = Clock::now();
    std::size_t all = 0;
    for (auto it = wrong.begin(); it != wrong.end();) {
      auto& times = it->second;
      while (!times.empty() && now - times.front() > kPinWindow) times.pop_front();
      all += times.size();
      it = times.empty() ? wrong.erase(it) : std::next(it);
    }
    const auto it = wrong.find(address);
    return {it == wrong.end() ? 0 : it->second.size(), all};
  }

  Json state(const std::string& csrf) const {
    const Cockpit::View v = cockpit->view();
    Json j = pcJson(v.local);
    Json peers = Json::array();
    for (const auto& p : v.peers) peers.push_back(pcJson(p));
    j["peers"] = std::move(peers);
    j["csrf"] = csrf;
    return j;
  }

  bool preRoute(const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    if (BoundedQueue::overloaded()) {
      res.set_header("Connection", "close");
      refuse(res, 503, "busy");
      return true;
    }
    std::size_t count = 0, bytes = 0, hostCount = 0;
    for (const auto& [name, value] : req.headers) {
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
          name == "LOCAL_PORT")
        continue;
      ++count;
      bytes += name.size() + value.size() + 4;
      if (lowerName(name) == "host") ++hostCount;
    }
    if (count > kMaxHeaders || bytes > kMaxHeaderBytes) {
      refuse(res, 431, "headers too large");
      return true;
    }
    const std::string host = lowerName(req.get_header_value("Host"));
    bool known = false;
    for (const auto& h : allowedHosts()) known = known || h == host;
    if (hostCount != 1 || !known) {
      refuse(res, 421, "unknown host");
      return true;
    }
    // A browser names the page a request comes from; only this page may post.
    if (req.method == "POST" && req.has_header("Origin") &&
        lowerName(req.get_header_value("Origin")) != "http://" + host) {
      refuse(res, 403, "foreign origin");
      return true;
    }
    return false;
  }

  void pair(const httplib::Request& req, httplib::Response& res) {
    const Json body = Json::parse(req.body, nullptr, false);
    const auto pin = body.is_object() ? body.find("pin") : body.end();
    {
      std::lock_guard<std::mutex> lock(mutex);
      const auto [mine, all] = wrongPins(req.remote_addr);
      if (mine >= static_cast<std::size_t>(kMaxWrongPins) ||
          all >= static_cast<std::size_t>(kMaxWrongPinsAll)) {
        res.set_header("Retry-After", "60");
        return refuse(res, 429, "too many wrong PINs; wait a minute");
      }
      if (pin == body.end() || !pin->is_string() ||
          !sameSecret(pin->get<std::string>(), config.Pin)) {
        if (wrong.size() < kMaxAddresses || wrong.count(req.remote_addr))
          wrong[req.remote_addr].push_back(Clock::now());
        else
          wrong.begin()->second.push_back(Clock::now());  // a crowd shares the limit
        return refuse(res, 403, "wrong PIN");
      }
      if (sessions.size() >= kMaxSessions) {
        auto oldest = sessions.begin();
        for (auto it = sessions.begin(); it != sessions.end(); ++it)
          if (it->second.created < oldest->second.created) oldest = it;
        sessions.erase(oldest);
      }
    }
    const std::string token = randomToken();
    const std::string csrf = randomToken();
    {
      std::lock_guard<std::mutex> lock(mutex);
      sessions[token] = {csrf, Clock::now()};
    }
    res.set_header("Set-Cookie",
                   std::string(kCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    reply(res, 200, Json{{"csrf", csrf}});
  }

  void command(const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req);
    if (!s) return refuse(res, 401, "not paired");
    if (!sameSecret(req.get_header_value("X-CSRF-Token"), s->csrf) || s->csrf.empty())
      return refuse(res, 403, "missing or wrong CSRF token");
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object()) return refuse(res, 400, "the body is not a JSON object");
    const auto cmd = body.find("command");
    if (cmd == body.end() || !cmd->is_string()) return refuse(res, 400, "no command");
    const std::string text = cmd->get<std::string>();
    const std::vector<CommandItem> items = commandItems(text);
    if (items.empty()) return refuse(res, 400, "unknown command");
    std::string datagram = text;
    const auto target = body.find("computer");
    if (target != body.end() && !target->is_null()) {
      if (!target->is_string() || !isComputerName(target->get<std::string>()))
        return refuse(res, 400, "not a computer name");
      const std::string computer = target->get<std::string>();
      if (!cockpit->knows(computer)) return refuse(res, 404, "no such computer in the cockpit");
      // One PC: each item's kind names it; older listeners ignore such items.
      datagram.clear();
      for (const CommandItem& item : items) {
        if (item.Value.find_first_of("\"|:") != std::string::npos)
          return refuse(res, 400, "a command for one computer cannot hold '\"', '|' or ':'");
        if (!datagram.empty()) datagram += '|';
        datagram += addressedKind(computer) + ":" + item.Value;
      }
    }
    const std::string problem = send(datagram);
    if (!problem.empty()) return refuse(res, 503, "the command could not be sent: " + problem);
    reply(res, 200, Json{{"sent", datagram}});
  }

  void events(const httplib::Request& req, httplib::Response& res) {
    const auto s = session(req);
    if (!s) return refuse(res, 401, "not paired");
    if (++streams > kMaxStreams) {
      --streams;
      return refuse(res, 503, "too many pages open");
    }
    const std::string csrf = s->csrf;
    auto seen = std::make_shared<std::uint64_t>(0);
    auto quiet = std::make_shared<int>(0);
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, csrf, seen, quiet](std::size_t, httplib::DataSink& sink) {
          if (stopping) return false;
          const Cockpit::View v = cockpit->waitForChange(*seen, *seen == 0 ? 0 : 500);
          if (stopping || cockpit->closed()) return false;
          std::string out;
          if (v.generation != *seen) {
            *seen = v.generation;
            *quiet = 0;
            out = "data: " + state(csrf).dump(-1, ' ', false, Json::error_handler_t::replace) +
                  "\n\n";
          } else if (++*quiet >= 30) {
            *quiet = 0;
            out = ": still here\n\n";
          }
          if (!out.empty() && !sink.write(out.data(), out.size())) return false;
          return true;
        },
        [this](bool) { --streams; });
  }

  void routes() {
    httplib::Server& svr = *server;
    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      return preRoute(req, res) ? httplib::Server::HandlerResponse::Handled
                                : httplib::Server::HandlerResponse::Unhandled;
    });
    svr.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Security-Policy",
                     "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                     "connect-src 'self'; img-src data:; frame-ancestors 'none'; form-action "
                     "'none'; base-uri 'none'");
      res.set_content(kRemotePage, "text/html; charset=utf-8");
    });
    svr.Post("/api/pair",
             [this](const httplib::Request& req, httplib::Response& res) { pair(req, res); });
    svr.Get("/api/state", [this](const httplib::Request& req, httplib::Response& res) {
      const auto s = session(req);
      if (!s) return refuse(res, 401, "not paired");
      reply(res, 200, state(s->csrf));
    });
    svr.Post("/api/command",
             [this](const httplib::Request& req, httplib::Response& res) { command(req, res); });
    svr.Get("/api/events",
            [this](const httplib::Request& req, httplib::Response& res) { events(req, res); });
  }
};

PageServer::PageServer(std::shared_ptr<Cockpit> cockpit, SendDatagram send)
    : impl_(std::make_unique<Impl>()) {
  impl_->cockpit = std::move(cockpit);
  impl_->send = std::move(send);
}

PageServer::~PageServer() { stop(); }

std::string PageServer::start(const PageConfig& config) {
  stop();
  impl_->config = config;
  impl_->stopping = false;
  impl_->server = std::make_unique<httplib::Server>();
  httplib::Server& svr = *impl_->server;
  svr.new_task_queue = [] { return new BoundedQueue(kWorkers); };
  svr.set_payload_max_length(kMaxBody);
  svr.set_read_timeout(5, 0);
  svr.set_write_timeout(5, 0);
  svr.set_keep_alive_timeout(5);
  svr.set_keep_alive_max_count(100);
  // The library's default shares the port with any later program that asks (SO_REUSEPORT),
  // which would then take part of the requests, PINs included: the port is this
  // program's alone, reusable only once it is closed.
  svr.set_socket_options([](socket_t sock) {
    int yes = 1;
#ifdef _WIN32
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
#else
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  });
  impl_->routes();
  if (config.Port < 1 || config.Port > 65535)
    return "port " + std::to_string(config.Port) + " is out of range";
  if (!svr.bind_to_port(config.Address, config.Port)) {
    impl_->server.reset();
    return "the port " + std::to_string(config.Port) + " on " + config.Address +
           " cannot be opened (taken by another program, or not an address of this computer)";
  }
  impl_->thread = std::thread([&svr] { svr.listen_after_bind(); });
  return {};
}

void PageServer::stop() {
  if (!impl_->server) return;
  impl_->stopping = true;
  // The server stops only once it runs: wait for that, briefly.
  for (int i = 0; i < 400 && !impl_->server->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->server.reset();
}

bool PageServer::serving() const { return impl_->server != nullptr; }

}  // namespace vantrel
