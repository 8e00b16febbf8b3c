// The one place where byte strings become window text and back.
#pragma once

#include <QString>

#include <string>
#include <string_view>

/// Bytes as text: UTF-8 when the bytes are valid UTF-8, otherwise one Latin-1 character per byte.
QString BytesToText(std::string_view bytes);

/// Typed text as bytes, UTF-8 encoded.
std::string TextToBytes(const QString &text);
