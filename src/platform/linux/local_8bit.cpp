// SPDX-License-Identifier: MIT
#include "platform/linux/local_8bit.h"

#include <QStringView>
#include <string_view>

#include "runtime/utf8.h"

namespace otboy::linux_backend {

namespace {

// Asked each time: the locale may be switched while the program runs.
bool localeIsUtf8() {
  const QString probe = QStringLiteral("\u00e9\u0436\u20ac");
  return probe.toLocal8Bit() == probe.toUtf8();
}

// The length of the valid UTF-8 sequence at `at`, 0 when the byte there starts none.
qsizetype validSequence(const QByteArray& text, qsizetype at) {
  char32_t character = 0;
  const std::string_view rest(text.constData() + at, static_cast<size_t>(text.size() - at));
  return static_cast<qsizetype>(utf8Sequence(rest, character));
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
