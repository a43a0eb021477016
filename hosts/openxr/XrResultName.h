#pragma once
// The registry's name of an OpenXR result code ("XR_ERROR_FORM_FACTOR_UNAVAILABLE"),
// from the registry's own list in the headers, so that it works before any
// instance exists (xrResultToString needs one).

#include <string>

#include <openxr/openxr.h>

namespace obl::openxr {

std::string XrResultName(XrResult result);

}  // namespace obl::openxr
