#pragma once
// The operator's view of the report store: a plain text table with aligned
// columns, one line per device and slot.

#include <string>
#include <vector>

#include "server/ReportStore.h"

namespace obl::server {

class ReportTable {
public:
    /// Header line plus one line per row; columns padded to the widest cell
    /// (counted in UTF-8 characters), separated by two spaces. Control bytes
    /// in cells are shown as \xHH so a device cannot write to the terminal.
    static std::string Format(const std::vector<ReportStore::LatestRow>& rows);
};

}  // namespace obl::server
