// JSON strings as the checker's reports and the run's record write them.
// Names and rulepaint's output are bytes, not text: each byte is one code
// point (U+0000 to U+00FF), so that byte counts stay right. Messages and
// fixes are text an editor shows or inserts: their UTF-8 stands as its code
// points. Both write only ASCII, escaping the rest.
#pragma once

#include <string>
#include <string_view>

namespace rulepaint {

// Appends `bytes` as a JSON string, each byte one code point.
void json_string(std::string& out, std::string_view bytes);

// Appends `text` as a JSON string in which each well-formed UTF-8 sequence
// is its code point; any other byte is one code point, as json_string
// writes it.
void json_text(std::string& out, std::string_view text);

}  // namespace rulepaint
