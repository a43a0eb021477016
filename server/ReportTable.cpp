/*
 * Lays out the latest reports as text in two passes, first turning all rows into cells to find
 * each column's width, then padding and joining them line by line.
 */
#include "server/ReportTable.h"

#include "server/AccessLog.h"

#include <algorithm>
#include <array>

namespace obl::server {

namespace {

constexpr std::size_t Columns = 8;
using Line = std::array<std::string, Columns>;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "ü" is C3 BC, and only C3
// counts, giving 1.
std::size_t DisplayWidth(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

Line Cells(const ReportStore::LatestRow& row) {
    const TransferReport& r = row.report;
    return {AccessLog::Printable(r.deviceId),
            AccessLog::Printable(r.experience),
            std::to_string(r.slot),
            AccessLog::Printable(r.event),
            std::to_string(r.bytes),
            std::to_string(r.durationMs),
            AccessLog::Printable(r.Explained()),
            AccessLog::Printable(row.receivedAt)};
}

// Each width must be at least that of the line's own cell, or the unsigned subtraction wraps
// round; Format ensures this by measuring the same lines, header included. A cell of 2 in a column
// of 10 gets 8 + 2 spaces.
std::string Joined(const Line& line, const std::array<std::size_t, Columns>& widths) {
    std::string out;
    for (std::size_t c = 0; c < Columns; ++c) {
        out += line[c];
        if (c + 1 < Columns) {
            out.append(widths[c] - DisplayWidth(line[c]) + 2, ' ');
        }
    }
    // An empty last cell would otherwise leave the padding before it at the line's end.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out + "\n";
}

}  // namespace

std::string ReportTable::Format(const std::vector<ReportStore::LatestRow>& rows) {
    std::vector<Line> lines{{"DEVICE", "EXPERIENCE", "SLOT", "EVENT", "BYTES", "DURATION_MS", "ERROR", "RECEIVED_AT"}};
    for (const auto& row : rows) {
        lines.push_back(Cells(row));
    }
    std::array<std::size_t, Columns> widths{};
    for (const auto& line : lines) {
        for (std::size_t c = 0; c < Columns; ++c) {
            widths[c] = std::max(widths[c], DisplayWidth(line[c]));
        }
    }
    std::string out;
    for (const auto& line : lines) {
        out += Joined(line, widths);
    }
    return out;
}

}  // namespace obl::server
