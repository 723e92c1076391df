#pragma once
// The one way a launcher step fails: it throws its finished German message text. The top
// of every UI action and of every job catches `Failure` and shows `text` unchanged.
#include <string>
#include <utility>

namespace launcher {

struct Failure {
    std::u16string text;
};

inline void require(bool condition, std::u16string message) {
    if (!condition) throw Failure{std::move(message)};
}

[[noreturn]] inline void fail(std::u16string message) { throw Failure{std::move(message)}; }

}  // namespace launcher
