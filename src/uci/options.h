#pragma once
// The engine's options, each declared once: what "uci" lists, what "setoption" accepts and what a
// change does. A new option is one entry in UciOptions plus its effect.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct LoopState;

enum class OptionType { Spin, Check, String, Button };

// A setoption value as the option's type reads it: a spin's number held to its range, a check's
// true or false, a string's text unchanged (spaces and all).
struct OptionValue {
    int number;
    bool check;
    std::string_view text;
};

struct UciOption {
    std::string_view name;
    OptionType type;
    int defaultNumber;             // spin: its default; check: 0 for false, 1 for true
    std::string_view defaultText;  // string: its default as listed
    int min, max;                  // spin
    // What a change does, and its reply.
    void (*apply)(LoopState& state, const OptionValue& value);
    // The value now, written as "uci" writes a default (a check's is named when a value other than
    // true or false is refused); null for a button, and for the values kept outside the engine's
    // record (SyzygyPath in the tablebase registry, Debug Log File in the log).
    std::string (*current)(const LoopState& state);
};

// Every option, in the order "uci" lists them.
extern const std::span<const UciOption> UciOptions;

// The option of that name exactly; null when there is none.
const UciOption* findOption(std::string_view name);

// The "option name ..." lines of the "uci" reply.
std::string optionLines();

// Carries out a "setoption" line that names an option exactly as "uci" lists it ("setoption name
// NAME value VALUE"; a button without a value or with any), or one of the unlisted tuning options
// named after the entries of SearchValueTable, writing its reply; any other line changes nothing
// and writes nothing. True when the line named an option.
bool setOption(LoopState& state, std::string_view line);
