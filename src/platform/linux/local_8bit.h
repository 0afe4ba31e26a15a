// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace otboy::linux_backend {

// A text in the locale's 8-bit encoding, the same bytes the file system layer
// uses for names (QString::toLocal8Bit, QFile::encodeName), so that a path
// given out in 8-bit form still names the file it was built from.
QByteArray toLocal8Bit(const QString& text);

// A program text (UTF-8, where a file name's bytes that are not valid UTF-8
// stand as they are) in the locale's 8-bit encoding: the valid parts are
// converted, every other byte passes unchanged, so such a name still names its
// file. On a UTF-8 locale the text comes out as it went in.
QByteArray utf8ToLocal8Bit(const QByteArray& text);

// As toLocal8Bit, cut to at most `maxBytes` bytes without splitting a character.
QByteArray toLocal8BitCut(const QString& text, qsizetype maxBytes);

}  // namespace otboy::linux_backend
