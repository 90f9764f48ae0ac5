/*
 * Holds the process-wide translator that words every text and fills numbered placeholders into it.
 * Errno messages go through the same translation, with a fallback for errnos outside the table.
 */
#include "msgtext/Wording.h"

#include <atomic>

#include "platform/io/ErrnoMeaning.h"
#include "platform/io/ErrorOutput.h"

namespace msgtext {

namespace {

// Read from every thread that words a text (the console's writer, the
// serial worker's boxes); set on the GUI thread.
std::atomic<Translator> installed{nullptr};

}  // namespace

// The release store pairs with the acquire loads in Tr and Translating.
void SetTranslator(Translator translator) { installed.store(translator, std::memory_order_release); }

bool Translating() { return installed.load(std::memory_order_acquire) != nullptr; }

std::string Tr(const char* source) {
    // Loaded once, so the null test and the call use the same translator even if another thread
    // swaps it in between.
    const Translator translator = installed.load(std::memory_order_acquire);
    return translator != nullptr ? translator(source) : std::string(source);
}

std::string Tr(const char* pattern, std::initializer_list<std::string_view> values) {
    return Substitute(Tr(pattern), values);
}

std::string ErrnoText(int err) {
    const platform::ErrnoMeaning meaning = platform::MeaningOf(err);
    if (meaning.words != nullptr) return Tr(meaning.words);
    // Only %1 appears in this pattern, so the second value, the system's text, shows only in a
    // translation that uses %2.
    return Tr("系统错误 %1", {platform::ErrorName(err), platform::ErrorText(err)});
}

std::string Substitute(std::string_view pattern, std::span<const std::string_view> values) {
    std::string out;
    out.reserve(pattern.size() + 16 * values.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Only %1 to %9 are placeholders, mapping to values[0] to values[8]; "%0", "%x" or a
        // trailing "%" is copied as it is.
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (n < values.size()) {
                // Skipping the digit after inserting means inserted text is never rescanned: "%1"
                // with {"%2", "x"} gives "%2".
                out += values[n];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace msgtext
