#include "link/Aircraft.h"

namespace vantrel::link {

namespace {

bool isBlankOrControl(unsigned char c) { return c <= 32 || c == 127; }

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlankOrControl(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isBlankOrControl(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

std::string cleanAircraftId(std::string_view raw) {
  const std::string trimmed = trim(raw);
  std::string out;
  for (char ch : trimmed) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c >= 127 || ch == '|' || ch == ':' || ch == '"') continue;
    if (out.size() == kMaxIdLength) break;
    out += ch;
  }
  return trim(out);
}

bool wildcardMatch(std::string_view pattern, std::string_view text) {
  // Greedy with one back-track point: linear in practice, never exponential.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IdRules::parse(const std::string& text, std::string& error) {
  std::vector<IdRule> rules;
  if (text.size() > kMaxRulesFileBytes) {
    error = "the rules file is larger than " + std::to_string(kMaxRulesFileBytes) + " bytes";
    return false;
  }
  std::size_t start = 0;
  int lineNo = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    ++lineNo;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const std::size_t eq = line.find('=');
    const std::string where = "line " + std::to_string(lineNo) + ": ";
    if (eq == std::string::npos) {
      error = where + "not PATTERN = ID: " + line;
      return false;
    }
    IdRule rule{trim(std::string_view(line).substr(0, eq)),
                trim(std::string_view(line).substr(eq + 1))};
    if (rule.Pattern.empty()) {
      error = where + "the pattern is empty";
      return false;
    }
    if (rule.Id.empty() || cleanAircraftId(rule.Id) != rule.Id) {
      error = where + "the id '" + rule.Id +
              "' is empty, too long or holds a character a command cannot carry (| : \")";
      return false;
    }
    if (rules.size() == kMaxRules) {
      error = "more than " + std::to_string(kMaxRules) + " rules";
      return false;
    }
    rules.push_back(std::move(rule));
  }
  rules_ = std::move(rules);
  return true;
}

std::string IdRules::map(const std::string& reported) const {
  for (const auto& r : rules_)
    if (wildcardMatch(r.Pattern, reported)) return r.Id;
  return reported;
}

void AircraftTracker::heard(std::int64_t nowMs) {
  if (!present_) {
    present_ = true;
    announce_ = true;
    candidate_.clear();
  }
  lastHeardMs_ = nowMs;
}

void AircraftTracker::reported(const std::string& id, std::int64_t nowMs) {
  if (!present_) return;
  if (id != candidate_) {
    candidate_ = id;
    candidateSinceMs_ = nowMs;
  }
}

std::string AircraftTracker::poll(std::int64_t nowMs) {
  if (present_ && nowMs - lastHeardMs_ >= options_.GoneAfterMs) {
    present_ = false;
    announce_ = false;
    candidate_.clear();
    if (options_.StopWhenGone) {
      needStart_ = true;
      return "PNL:Stop";
    }
    return {};
  }
  if (!present_ || candidate_.empty() || nowMs - candidateSinceMs_ < options_.SettleMs) return {};
  if (candidate_ == sentId_ && !announce_) return {};
  announce_ = false;
  sentId_ = candidate_;
  if (needStart_) {
    needStart_ = false;
    return "PNL:" + sentId_ + "|PNL:Start";
  }
  return "PNL:" + sentId_;
}

std::string aircraftId(const IdRules& rules, std::string_view reported) {
  const std::string id = cleanAircraftId(reported);
  return id.empty() ? id : rules.map(id);
}

}  // namespace vantrel::link
