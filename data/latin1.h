// Text on the wire. The server keeps text in its single-byte "latin1"
// character set, which is Windows code page 1252 with the five unassigned
// bytes mapped to themselves; the program works in Unicode. These two
// functions are the only place where one becomes the other.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace nubora::data::latin1 {

QString decode(std::string_view bytes);

// The bytes of 'text', or the first character that has no byte (as a code
// point) in 'unmappable'.
bool encode(QStringView text, std::string& out, char32_t* unmappable = nullptr);

} // namespace nubora::data::latin1
