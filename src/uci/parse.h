#pragma once
// Small text helpers of the command loop: whole-word matching and forgiving number reading.
// Words of a command line are separated by spaces, tabs and carriage returns alike.
#include <cstdint>
#include <string_view>
#include <vector>

inline bool stringEquals(std::string_view line, std::string_view word) { return line == word; }
inline bool stringStartsWith(std::string_view line, std::string_view word) { return line.starts_with(word); }
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The line without the blanks before and after it.
inline std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

inline bool stringContains(std::string_view line, std::string_view word) {
    return line.find(word) != std::string_view::npos;
}

// A decimal integer with an optional sign, leading digits only; no digits gives 0. Values beyond
// the 64-bit range saturate instead of wrapping.
inline int64_t readInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    constexpr int64_t limit = INT64_MAX / 10 - 10;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        value = value > limit ? limit : value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// A value that is a decimal integer and nothing else (an optional sign, digits, blanks around);
// false for anything else, value then untouched.
inline bool readWholeInteger(std::string_view text, int64_t& value) {
    text = trimBlanks(text);
    std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    for (std::size_t j = i; j < text.size(); j++)
        if (text[j] < '0' || text[j] > '9') return false;
    value = readInteger(text);
    return true;
}

// readInteger narrowed to an int, saturating.
inline int readInt(std::string_view text) {
    int64_t v = readInteger(text);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

// Tokens separated by blanks; runs of blanks give no empty tokens.
inline std::vector<std::string_view> splitTokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) i++;
        std::size_t start = i;
        while (i < text.size() && !isBlank(text[i])) i++;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}
