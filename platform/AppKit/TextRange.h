#pragma once
// A range of text in UTF-16 code units: where it starts and how many units it covers. Every
// offset that crosses the kit's text interfaces is counted this way.

#include <QtGlobal>

namespace AppKit {

struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

}  // namespace AppKit
