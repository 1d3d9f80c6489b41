// JSON text as the checker's reports and the run's record write it: every
// byte of a name or of rulepaint's output is one code point (U+0000 to U+00FF).
#pragma once

#include <string>
#include <string_view>

namespace rulepaint {

// Appends `bytes` as a JSON string.
void json_string(std::string& out, std::string_view bytes);

}  // namespace rulepaint
