#pragma once
// libcurl's process-wide initialisation, shared by every client: the first
// live instance initialises, the last one cleans up. Thread-safe.

#include <string>

namespace obl {

class CurlGlobal {
public:
    CurlGlobal();
    ~CurlGlobal();
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;

    /// False when libcurl could not be initialised; Error() then says why.
    bool Ok() const { return _error.empty(); }
    const std::string& Error() const { return _error; }

private:
    std::string _error;
};

}  // namespace obl
