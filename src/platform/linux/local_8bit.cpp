#include "platform/linux/local_8bit.h"

#include <QStringView>

namespace otboy::linux_backend {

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
