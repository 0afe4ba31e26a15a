// SPDX-License-Identifier: MIT
// Texts in the locale's 8-bit encoding.

#include "platform/linux/locale_codec.h"

#include <QByteArray>
#include <QString>

#include "platform/linux/local_8bit.h"

namespace otboy::linux_backend {

namespace {

// Converts texts between the program's UTF-8 and the locale's 8-bit encoding through Qt, keeping
// no state between calls.
class QtLocaleCodec : public LocaleCodec {
 public:
  std::string toLocal8Bit(const std::string& text) override {
    return utf8ToLocal8Bit(QByteArray::fromStdString(text)).toStdString();
  }

  std::string byteToCharacter(uint8_t byte) override {
    // The byte is decoded alone: where the locale needs several bytes for a character, one of them
    // can't give it.
    const QString character = QString::fromLocal8Bit(QByteArray(1, static_cast<char>(byte)));
    return character.toUtf8().toStdString();
  }
};

}  // namespace

std::unique_ptr<LocaleCodec> makeLocaleCodec() {
  return std::make_unique<QtLocaleCodec>();
}

}  // namespace otboy::linux_backend
