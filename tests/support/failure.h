#pragma once
// The German failure text a launcher step threw, or nothing when it succeeded.
#include "launcher/base/require.h"
#include "launcher/base/text.h"

#include <optional>
#include <string>

namespace r3test {

template <class F>
std::optional<launcher::Text> failureOf(F&& f) {
    try {
        f();
    } catch (const launcher::Failure& e) {
        return e.text;
    }
    return std::nullopt;
}

// The same as UTF-8, for tables written with plain string literals.
template <class F>
std::optional<std::string> failureUtf8Of(F&& f) {
    auto t = failureOf(std::forward<F>(f));
    return t ? std::optional<std::string>(launcher::toUtf8(*t)) : std::nullopt;
}

}  // namespace r3test
