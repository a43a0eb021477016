/*
 * Strips markup on request, leaving the stored string unchanged.
 */
#include "engine/Text.h"

#include "engine/RichText.h"

namespace obl {

std::string Text::PlainText() const { return supportRichText ? RichText::Strip(text) : text; }

}  // namespace obl
