/*
 * Limits repeated warnings by sorting messages into kinds and letting one line per kind through in
 * each interval. Warn and WarnDistinct differ in how they derive the kind; both ask Admit, which
 * counts what it holds back, and pass that count to Line.
 */
#include "server/ProblemLog.h"

#include "server/AccessLog.h"

#include <algorithm>
#include <utility>

namespace obl::server {

namespace {

constexpr std::size_t MaxLineBytes = 200;
constexpr std::size_t MaxKinds = 256;

}  // namespace

ProblemLog::ProblemLog(AccessLog& log, Clock::duration every) : _log(log), _every(every) {}

std::string ProblemLog::KindOf(std::string_view text) {
    const auto end = text.find_first_of("0123456789\"':`");
    return std::string(text.substr(0, std::min<std::size_t>(end == std::string_view::npos ? text.size() : end, 60)));
}

std::optional<std::uint64_t> ProblemLog::Admit(std::string kind, Clock::time_point now) {
    std::lock_guard lock(_mutex);
    // Keeps the map bounded: once 256 kinds exist, new ones share "(other)".
    if (_kinds.size() >= MaxKinds && !_kinds.contains(kind)) {
        kind = "(other)";
    }
    auto [it, fresh] = _kinds.try_emplace(kind);
    if (!fresh && now - it->second.lastLogged < _every) {
        ++it->second.leftOut;
        return std::nullopt;
    }
    it->second.lastLogged = now;
    // Hands over the count and resets it, so a line reports only what was held back since the one
    // before.
    return std::exchange(it->second.leftOut, 0);
}

void ProblemLog::Warn(std::string_view text, Clock::time_point now) {
    if (const auto leftOut = Admit(KindOf(text), now)) {
        Line(text.substr(0, MaxLineBytes), *leftOut, text.size() > MaxLineBytes);
    }
}

void ProblemLog::WarnDistinct(std::string_view text, Clock::time_point now) {
    // The operator's own paths and files: the line is whole, the kind bounded.
    if (const auto leftOut = Admit(std::string(text.substr(0, MaxLineBytes)), now)) {
        Line(text, *leftOut, false);
    }
}

void ProblemLog::Line(std::string_view text, std::uint64_t leftOut, bool cut) {
    std::string line(text);
    if (cut) {
        line += "…";
    }
    if (leftOut > 0) {
        line += " (" + std::to_string(leftOut) + " more like it left out)";
    }
    _log.Warning(line);
}

}  // namespace obl::server
