// SPDX-License-Identifier: MIT
#include "platform/linux/local_8bit.h"

#include <QStringView>

namespace otboy::linux_backend {

namespace {

// Asked each time: the locale may be switched while the program runs.
bool localeIsUtf8() {
  const QString probe = QStringLiteral("\u00e9\u0436\u20ac");
  return probe.toLocal8Bit() == probe.toUtf8();
}

// The length of the valid UTF-8 sequence at `at`, 0 when the byte there starts none.
qsizetype validSequence(const QByteArray& text, qsizetype at) {
  const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  qsizetype length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the second byte's range
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (qsizetype i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
  }
  return length;
}

}  // namespace

QByteArray utf8ToLocal8Bit(const QByteArray& text) {
  if (localeIsUtf8()) return text;
  QByteArray out;
  out.reserve(text.size());
  qsizetype runStart = 0;
  auto flush = [&](qsizetype end) {
    if (end > runStart) out += QString::fromUtf8(text.mid(runStart, end - runStart)).toLocal8Bit();
  };
  for (qsizetype at = 0; at < text.size();) {
    const qsizetype length = validSequence(text, at);
    if (length > 0) {
      at += length;
      continue;
    }
    flush(at);
    out += text[at];  // not UTF-8: a name's own byte
    runStart = ++at;
  }
  flush(text.size());
  return out;
}

QByteArray toLocal8Bit(const QString& text) {
  return text.toLocal8Bit();
}

QByteArray toLocal8BitCut(const QString& text, qsizetype maxBytes) {
  QByteArray whole = toLocal8Bit(text);
  if (whole.size() <= maxBytes) return whole;
  // Encode character by character (a surrogate pair is one character) and stop
  // before the first one that no longer fits.
  QByteArray cut;
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray character = toLocal8Bit(text.mid(i, length));
    if (cut.size() + character.size() > maxBytes) break;
    cut += character;
    i += length;
  }
  return cut;
}

}  // namespace otboy::linux_backend
