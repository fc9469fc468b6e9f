/*
 * Turns a "setoption" line into a change of the engine's state and writes the reply. setOption
 * walks the OPTIONS table, readSetOption and valueFor match the line against an entry, the text is
 * converted by the entry's type, and the entry's apply function stores it in LoopState and
 * answers. A line that matches no entry is tried as a tuning value by setSearchValue. optionLines
 * prints the same table for "uci". A running search reads the engine's options through a pointer,
 * and some changes replace the thread pool or clear the table, so setOption must be called with no
 * search in progress.
 */
#include "uci/options.h"

#include <algorithm>
#include <array>

#include "search/search_values.h"
#include "search/skill.h"
#include "search/thread.h"
#include "search/tt.h"
#include "tablebase/tablebase.h"
#include "uci/debug_log.h"
#include "uci/engine.h"
#include "uci/parse.h"
#include "uci/protocol_output.h"
#include "uci/uci.h"

namespace {

// Both texts are views without a terminating zero, so they are printed with an explicit length.
// Passing a temporary such as std::to_string(...) is fine: it lives until the call returns.
void replySet(const LoopState& state, std::string_view name, std::string_view value) {
    protocolWritef(state.out, "info string set %.*s to %.*s\n", static_cast<int>(name.size()), name.data(),
                   static_cast<int>(value.size()), value.data());
}

// Used for replies, current values and the listed defaults alike, so the three always spell a
// check the same way. The int defaultNumber of a check converts to bool here: 0 gives "false", 1
// gives "true".
const char* checkText(bool value) { return value ? "true" : "false"; }

void setHash(LoopState& state, const OptionValue& value) {
    // The table takes the largest power of two within the request (or less, where the machine
    // cannot provide that): the reply names the size in use.
    const int used = initTT(state.engine.table, value.number);
    // Runs after initTT, since it works on the table that call has just set up; clearHash keeps
    // the same order after clearTT.
    prefaultTT(state.engine.table);
    replySet(state, "Hash", std::to_string(used) + "MB");
}

// The old pool is deleted before the new one is created, so the two never exist together. Between
// the two calls state.engine.pool still holds the deleted pool's pointer, and nothing may use it
// until the assignment. Any pointer to the pool kept elsewhere is stale afterwards.
void setThreads(LoopState& state, const OptionValue& value) {
    deleteThreadPool(state.engine.pool);
    replySet(state, "Threads", std::to_string(value.number));
    state.engine.pool = createSearchPool(value.number, state.out);
}

void setMoveOverhead(LoopState& state, const OptionValue& value) {
    state.engine.options.search.MoveOverhead = value.number;
    replySet(state, "MoveOverhead", std::to_string(value.number));
}

void setSyzygyPath(LoopState& state, const OptionValue& value) {
    const std::string path(value.text);
    // The path is copied into a std::string first because the call needs a zero-terminated text,
    // which a view into the command line does not provide. A negative result leaves out the count
    // line, but the "set" reply below is written either way.
    const int found = tb_init_impl(*state.engine.tables, path.c_str());
    if (found >= 0) protocolWritef(state.out, "info string found %d tablebases\n", found);
    replySet(state, "SyzygyPath", path);
}

void setSyzygyProbeDepth(LoopState& state, const OptionValue& value) {
    state.engine.options.search.TB_PROBE_DEPTH = value.number;
    // The value is within 0 to 127 by the time it arrives, so the cast to unsigned cannot change
    // it.
    replySet(state, "SyzygyProbeDepth", std::to_string(static_cast<unsigned>(value.number)));
}

void setMultiPV(LoopState& state, const OptionValue& value) {
    state.engine.options.search.multiPV = value.number;
    replySet(state, "MultiPV", std::to_string(value.number));
}

// This decides whether a "bestmove" names an expected reply; for a book move it also decides
// whether the book is asked for that reply at all.
void setPonder(LoopState& state, const OptionValue& value) {
    state.engine.options.ponder = value.check;
    replySet(state, "Ponder", checkText(value.check));
}

std::string ponderNow(const LoopState& state) { return checkText(state.engine.options.ponder); }

// The histories held by the pool's threads go together with the table, so the next search starts
// from neither. The pool and the table keep their sizes. A button has no value, hence the unnamed
// parameter.
void clearHash(LoopState& state, const OptionValue&) {
    resetThreadPool(state.engine.pool);
    clearTT(state.engine.table);
    prefaultTT(state.engine.table);
    protocolWrite(state.out, "info string hash table and search history cleared\n");
}

void setSyzygyProbeLimit(LoopState& state, const OptionValue& value) {
    state.engine.options.search.TB_PROBE_LIMIT = value.number;
    replySet(state, "SyzygyProbeLimit", std::to_string(value.number));
}

// The flag lives in the board rather than in the engine's options. While it is set,
// answerGoFromBook declines every "go", whatever OwnBook says.
void setChess960(LoopState& state, const OptionValue& value) {
    // The current position keeps its castling rights and writes its moves the new way at once.
    state.board.chess960 = value.check;
    replySet(state, "UCI_Chess960", checkText(value.check));
}

std::string chess960Now(const LoopState& state) { return checkText(state.board.chess960); }

// Enabling the book opens no file: a book move needs both this flag and a book opened through
// BookFile, and the two may be set in either order.
void setOwnBook(LoopState& state, const OptionValue& value) {
    state.engine.book.enabled = value.check;
    replySet(state, "OwnBook", checkText(value.check));
}

std::string ownBookNow(const LoopState& state) { return checkText(state.engine.book.enabled); }

void setBookFile(LoopState& state, const OptionValue& value) {
    // useBookFile has already explained a refusal and named the file that stays, so the "set"
    // reply is written only on success. An empty value or "<empty>" closes the book and counts as
    // success.
    if (useBookFile(state.engine.book, value.text, state.out)) replySet(state, "BookFile", value.text);
}

void setBookBestMove(LoopState& state, const OptionValue& value) {
    state.engine.book.heaviest = value.check;
    replySet(state, "BookBestMove", checkText(value.check));
}

std::string bookBestMoveNow(const LoopState& state) { return checkText(state.engine.book.heaviest); }

void setShowWdl(LoopState& state, const OptionValue& value) {
    state.engine.options.showWdl = value.check;
    replySet(state, "UCI_ShowWDL", checkText(value.check));
}

std::string showWdlNow(const LoopState& state) { return checkText(state.engine.options.showWdl); }

void setFiftyMoveRule(LoopState& state, const OptionValue& value) {
    state.engine.options.search.TB_FIFTY_MOVE_RULE = value.check;
    replySet(state, "Syzygy50MoveRule", checkText(value.check));
}

std::string fiftyMoveRuleNow(const LoopState& state) {
    return checkText(state.engine.options.search.TB_FIFTY_MOVE_RULE);
}

void setDebugLogFile(LoopState& state, const OptionValue& value) {
    std::string why;
    if (!setDebugLog(value.text, &why)) {
        // The log stays as it was: open on its old file, or closed.
        protocolWritef(state.out, "info string Debug Log File: cannot open %.*s (%s)\n",
                       static_cast<int>(value.text.size()), value.text.data(), why.c_str());
        return;
    }
    replySet(state, "Debug Log File", value.text);
}

void setAnalyseMode(LoopState& state, const OptionValue& value) {
    state.engine.options.analyseMode = value.check;
    replySet(state, "UCI_AnalyseMode", checkText(value.check));
}

std::string analyseModeNow(const LoopState& state) { return checkText(state.engine.options.analyseMode); }

// The strength options' reply: the value now set and the strength in force with it.
void replyStrength(const LoopState& state, std::string_view name, std::string_view value) {
    char strength[64];
    // The description is made from the stored options, so a caller has to store its new setting
    // before it asks for this reply.
    describeSkill(state.engine.options.skill, strength, sizeof strength);
    protocolWritef(state.out, "info string set %.*s to %.*s; playing at %s\n", static_cast<int>(name.size()),
                   name.data(), static_cast<int>(value.size()), value.data(), strength);
}

void setLimitStrength(LoopState& state, const OptionValue& value) {
    state.engine.options.skill.limitStrength = value.check;
    replyStrength(state, "UCI_LimitStrength", checkText(value.check));
}

std::string limitStrengthNow(const LoopState& state) { return checkText(state.engine.options.skill.limitStrength); }

// A strength is a whole number (clamped to the range) or nothing: a value that is not one would
// read as 0, the weakest setting, so it is refused and the setting kept.
void setStrengthNumber(LoopState& state, const OptionValue& value, std::string_view name, int& setting, int low,
                       int high) {
    // This number only tests the text. The value stored below is value.number, which setOption has
    // already clamped: a level above SKILL_LEVEL_FULL is stored as SKILL_LEVEL_FULL, while a word
    // such as "strong" is refused here although setOption had turned it into a number. low and
    // high serve only the message.
    int64_t number = 0;
    if (!readWholeInteger(value.text, number)) {
        protocolWritef(state.out, "info string %.*s takes a whole number from %d to %d, stays %d\n",
                       static_cast<int>(name.size()), name.data(), low, high, setting);
        return;
    }
    setting = value.number;
    replyStrength(state, name, std::to_string(setting));
}

void setElo(LoopState& state, const OptionValue& value) {
    setStrengthNumber(state, value, "UCI_Elo", state.engine.options.skill.elo, SKILL_ELO_MIN, SKILL_ELO_MAX);
}

void setSkillLevel(LoopState& state, const OptionValue& value) {
    setStrengthNumber(state, value, "Skill Level", state.engine.options.skill.level, 0, SKILL_LEVEL_FULL);
}

// The table's static evaluations come from the evaluation that stored them: a change of the
// evaluation in use starts the table afresh.
void useNetwork(LoopState& state) {
    const Network* network = networkInUse(state.engine.nnue);
    // The pointers are compared before the new one is stored; storing first would make them equal
    // and the table would never be cleared. Setting "Use NNUE" to the value it already has
    // therefore keeps the table.
    if (state.engine.options.search.network != network) clearTT(state.engine.table);
    state.engine.options.search.network = network;
}

void setUseNnue(LoopState& state, const OptionValue& value) {
    state.engine.nnue.use = value.check;
    useNetwork(state);
    replySet(state, "Use NNUE", checkText(value.check));
}

std::string useNnueNow(const LoopState& state) { return checkText(state.engine.nnue.use); }

// An empty value (or the listed default) is the built-in network. A file that is refused leaves
// the network in use as it was.
void setEvalFile(LoopState& state, const OptionValue& value) {
    const std::string file = value.text == "<empty>" ? std::string() : std::string(value.text);
    // The file is read into a local network, so a failure halfway through leaves the engine's own
    // network and file name untouched.
    Network network;
    std::string why;
    const bool read = file.empty() ? loadDefaultNetwork(network, &why) : loadNetworkFile(network, file, &why);
    if (!read) {
        protocolWritef(state.out, "info string EvalFile %s refused: %s; the network in use stays\n",
                       file.empty() ? "<built-in>" : file.c_str(), why.c_str());
        return;
    }
    state.engine.nnue.network = std::move(network);
    state.engine.nnue.file = file;
    // Assigning into the same Network object leaves its address as it was, so the pointer
    // comparison in useNetwork could not notice the new contents; the table is cleared directly.
    // With the network switched off, the stored evaluations do not come from it and can stay.
    if (state.engine.nnue.use) clearTT(state.engine.table);
    replySet(state, "EvalFile", file.empty() ? std::string_view("<empty>") : value.text);
}

// These functions read the value from where it is kept, not from the last request. Hash reports
// the table's real size, so a request for 100 that yields a table of 64 shows 64, and Threads
// reports the pool's own count.
std::string hashNow(const LoopState& state) { return std::to_string(sizeTT(state.engine.table)); }
std::string threadsNow(const LoopState& state) { return std::to_string(state.engine.pool->threadCount); }
std::string moveOverheadNow(const LoopState& state) { return std::to_string(state.engine.options.search.MoveOverhead); }
std::string probeDepthNow(const LoopState& state) { return std::to_string(state.engine.options.search.TB_PROBE_DEPTH); }
std::string multiPVNow(const LoopState& state) { return std::to_string(state.engine.options.search.multiPV); }
std::string probeLimitNow(const LoopState& state) { return std::to_string(state.engine.options.search.TB_PROBE_LIMIT); }
std::string eloNow(const LoopState& state) { return std::to_string(state.engine.options.skill.elo); }
std::string skillLevelNow(const LoopState& state) { return std::to_string(state.engine.options.skill.level); }
std::string bookFileNow(const LoopState& state) {
    return bookIsOpen(state.engine.book.book) ? state.engine.book.book.path : "<empty>";
}
std::string evalFileNow(const LoopState& state) {
    return state.engine.nnue.file.empty() ? "<empty>" : state.engine.nnue.file;
}

// The fields follow UciOption: name, type, default number, default text, min, max, apply, current.
// The defaults are only printed by optionLines, and setOption never applies them, so a changed
// default must also be made the engine's starting value. A check must have a current function,
// because setOption calls it without a test when it refuses a value; null is possible only for the
// other types.
constexpr std::array OPTIONS = {
    UciOption{"Hash", OptionType::Spin, 16, "", 1, 65536, setHash, hashNow},
    UciOption{"Threads", OptionType::Spin, 1, "", 1, 2048, setThreads, threadsNow},
    UciOption{"MoveOverhead", OptionType::Spin, 100, "", 0, 10000, setMoveOverhead, moveOverheadNow},
    UciOption{"SyzygyPath", OptionType::String, 0, "<empty>", 0, 0, setSyzygyPath, nullptr},
    UciOption{"SyzygyProbeDepth", OptionType::Spin, 0, "", 0, 127, setSyzygyProbeDepth, probeDepthNow},
    UciOption{"MultiPV", OptionType::Spin, 1, "", 1, 256, setMultiPV, multiPVNow},
    UciOption{"Ponder", OptionType::Check, 0, "", 0, 0, setPonder, ponderNow},
    UciOption{"Clear Hash", OptionType::Button, 0, "", 0, 0, clearHash, nullptr},
    UciOption{"SyzygyProbeLimit", OptionType::Spin, 6, "", 0, 6, setSyzygyProbeLimit, probeLimitNow},
    UciOption{"UCI_Chess960", OptionType::Check, 0, "", 0, 0, setChess960, chess960Now},
    UciOption{"OwnBook", OptionType::Check, 0, "", 0, 0, setOwnBook, ownBookNow},
    UciOption{"BookFile", OptionType::String, 0, "<empty>", 0, 0, setBookFile, bookFileNow},
    UciOption{"BookBestMove", OptionType::Check, 0, "", 0, 0, setBookBestMove, bookBestMoveNow},
    UciOption{"UCI_ShowWDL", OptionType::Check, 0, "", 0, 0, setShowWdl, showWdlNow},
    UciOption{"Syzygy50MoveRule", OptionType::Check, 1, "", 0, 0, setFiftyMoveRule, fiftyMoveRuleNow},
    UciOption{"Debug Log File", OptionType::String, 0, "<empty>", 0, 0, setDebugLogFile, nullptr},
    UciOption{"UCI_AnalyseMode", OptionType::Check, 0, "", 0, 0, setAnalyseMode, analyseModeNow},
    UciOption{"UCI_LimitStrength", OptionType::Check, 0, "", 0, 0, setLimitStrength, limitStrengthNow},
    UciOption{"UCI_Elo", OptionType::Spin, SKILL_ELO_DEFAULT, "", SKILL_ELO_MIN, SKILL_ELO_MAX, setElo, eloNow},
    UciOption{"Skill Level", OptionType::Spin, SKILL_LEVEL_FULL, "", 0, SKILL_LEVEL_FULL, setSkillLevel, skillLevelNow},
    UciOption{"Use NNUE", OptionType::Check, USE_NNUE_DEFAULT, "", 0, 0, setUseNnue, useNnueNow},
    UciOption{"EvalFile", OptionType::String, 0, "<empty>", 0, 0, setEvalFile, evalFileNow},
};

// The value part of line when it names option; false when it names another (or none). The words
// "setoption name NAME value" may be separated by any blanks; the value is the rest of the line
// as written, without the blanks around it. Nothing after "value" is an empty value: a GUI clears
// a string option so, and a number or a check read from nothing is refused (or read as 0) like
// any other value.
bool readSetOption(std::string_view line, std::string& name, std::string_view* value, bool* valueWord) {
    // The position is shared by reference with nextWord, so each call goes on where the last one
    // stopped. At the end of the line nextWord returns an empty view, which ends the name loop
    // below.
    std::size_t at = 0;
    auto nextWord = [&] {
        while (at < line.size() && isBlank(line[at])) at++;
        const std::size_t start = at;
        while (at < line.size() && !isBlank(line[at])) at++;
        return line.substr(start, at - start);
    };
    if (nextWord() != "setoption" || nextWord() != "name") return false;
    // The name's words, one space between them, up to "value" or the end.
    name.clear();
    *valueWord = false;
    for (std::string_view word; !(word = nextWord()).empty();) {
        // The first word "value" ends the name, so no option can have it as a word of its name,
        // but the value itself may contain it. "setoption name Debug  Log File value my value.txt
        // " gives the name "Debug Log File" and the value "my value.txt".
        if (word == "value") {
            *valueWord = true;
            break;
        }
        if (!name.empty()) name += ' ';
        name += word;
    }
    *value = trimBlanks(line.substr(at));
    // True means only that the line has the form of a "setoption": the name may still be empty or
    // unknown. *value is a view into line and must not outlive it.
    return true;
}

// The name must match in full, including case. Without the word "value" only a button matches, so
// "setoption name Hash" changes nothing, whereas "setoption name Hash value" is accepted with an
// empty text. *value may be written even when the result is false.
bool valueFor(const UciOption& option, std::string_view line, std::string_view* value) {
    std::string name;
    bool valueWord = false;
    if (!readSetOption(line, name, value, &valueWord) || name != option.name) return false;
    return valueWord || option.type == OptionType::Button;
}

// The tuning options: one per tunable search value, by the table's name, set only with a
// whole number (held to the entry's range) and read only while the network evaluates. "uci"
// does not list them, so a GUI sees the engine as it always was.
bool setSearchValue(LoopState& state, std::string_view line) {
    std::string name;
    std::string_view text;
    bool valueWord = false;
    if (!readSetOption(line, name, &text, &valueWord)) return false;
    const SearchValueEntry* entry = findSearchValue(name);
    // A known name without the word "value" is treated like an unknown one: no reply and false.
    if (!entry || !valueWord) return false;
    SearchParams& params = state.engine.options.networkParams;
    int64_t number = 0;
    if (!readWholeInteger(text, number)) {
        protocolWritef(state.out, "info string %s takes a whole number from %d to %d, stays %d\n", name.c_str(),
                       entry->min, entry->max, params.value[entry->id]);
        // A refused number still counts as handled, because the line did name an option and has
        // been answered.
        return true;
    }
    // Clamping is done in 64 bits before the narrowing to int, so a huge number such as 5000000000
    // ends at the entry's max instead of wrapping round.
    params.value[entry->id] = static_cast<int>(std::clamp<int64_t>(number, entry->min, entry->max));
    // Comes after the store, so that what is derived from the values takes the new one into
    // account.
    deriveSearchParams(params);
    replySet(state, name, std::to_string(params.value[entry->id]));
    return true;
}

}  // namespace

// The header's extern declaration makes this const object visible to other source files. It is a
// view of OPTIONS, which lives as long as the program.
const std::span<const UciOption> UciOptions{OPTIONS};

const UciOption* findOption(std::string_view name) {
    // The loop variable has to be a reference: the address returned must be that of the table's
    // entry, which stays valid for the whole program, and not that of a copy.
    for (const UciOption& option : UciOptions)
        if (option.name == name) return &option;
    return nullptr;
}

// Builds one line for each entry, for example "option name Hash type spin default 16 min 1 max
// 65536". The defaults come from the table, so the text is the same whatever has been set since.
std::string optionLines() {
    std::string text;
    for (const UciOption& option : UciOptions) {
        text += "option name ";
        text += option.name;
        // There is no default case: a new OptionType needs its own case here, or its line would
        // end after the name.
        switch (option.type) {
            case OptionType::Spin:
                text += " type spin default " + std::to_string(option.defaultNumber) + " min " +
                        std::to_string(option.min) + " max " + std::to_string(option.max);
                break;
            case OptionType::Check:
                text += std::string(" type check default ") + checkText(option.defaultNumber);
                break;
            case OptionType::String: text += " type string default " + std::string(option.defaultText); break;
            case OptionType::Button: text += " type button"; break;
        }
        text += "\n";
    }
    return text;
}

// At most one entry is applied, the first that matches, so a tuning value with the name of a
// listed option could not be reached by a complete line. A refused value also returns true.
bool setOption(LoopState& state, std::string_view line) {
    for (const UciOption& option : UciOptions) {
        std::string_view text;
        if (!valueFor(option, line, &text)) continue;
        // Number and check start as 0 and false, and only the one that belongs to the option's
        // type is filled in. The text is passed along for all types, which lets setStrengthNumber
        // look at it again.
        OptionValue value{0, false, text};
        if (option.type == OptionType::Spin) {
            // A number outside the range is moved to the nearest end instead of being refused:
            // Hash 0 becomes 1 and MultiPV 500 becomes 256. The apply functions rely on this and
            // do not check the range again.
            value.number = static_cast<int>(std::clamp<int64_t>(readInteger(text), option.min, option.max));
        } else if (option.type == OptionType::Check) {
            // Only these two exact spellings are accepted; "True", "1" or an empty value leaves
            // the setting alone and gets a reply that names the current one.
            if (text != "true" && text != "false") {
                protocolWritef(state.out, "info string %.*s takes true or false, stays %s\n",
                               static_cast<int>(option.name.size()), option.name.data(), option.current(state).c_str());
                return true;
            }
            value.check = text == "true";
        }
        option.apply(state, value);
        return true;
    }
    return setSearchValue(state, line);
}
