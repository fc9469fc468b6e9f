// The options as their table declares them: every spin held to its range, every check taking
// only true or false, and names matched exactly.
#include "uci/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "../tablebase/tb_test_util.h"
#include "eval/nnue/network_bytes.h"
#include "output_file.h"
#include "scratch_dir.h"
#include "search/search_values.h"
#include "search/selective.h"
#include "search/tt.h"
#include "tablebase/tablebase.h"
#include "uci/engine_process.h"
#include "uci/uci.h"

namespace {

class Options : public ::testing::Test {
   protected:
    void SetUp() override { openLoopState(state, createThreadPool(1), 16, out.file); }
    void TearDown() override { closeLoopState(state); }

    // The reply to one command line.
    std::string reply(const std::string& line) {
        const std::size_t before = out.text().size();
        EXPECT_TRUE(runCommand(state, line));
        return out.text().substr(before);
    }

    OutputFile out;
    LoopState state;
};

std::string setLine(const UciOption& option, const std::string& value) {
    return "setoption name " + std::string(option.name) + " value " + value;
}

std::string setReply(const UciOption& option, const std::string& value) {
    return "info string set " + std::string(option.name) + " to " + value + "\n";
}

// The strength options add the strength in force to their reply ("; playing at Elo 1500"):
// the reply without it.
std::string withoutStrength(std::string reply) {
    const std::size_t at = reply.find("; playing at ");
    if (at != std::string::npos) reply.erase(at, reply.find('\n', at) - at);
    return reply;
}

// UCI_Elo and Skill Level refuse a value without digits, which would read as the weakest setting.
bool refusesNonNumbers(const UciOption& option) { return option.name == "UCI_Elo" || option.name == "Skill Level"; }

// Hash and Threads reply with what they could allocate: their own test is the command loop's.
bool repliesWithItsValue(const UciOption& option) { return option.name != "Hash" && option.name != "Threads"; }

TEST_F(Options, SpinsAreHeldToTheirRange) {
    int spins = 0;
    for (const UciOption& option : UciOptions) {
        if (option.type != OptionType::Spin || !repliesWithItsValue(option)) continue;
        spins++;
        const std::string min = std::to_string(option.min), max = std::to_string(option.max);
        EXPECT_EQ(withoutStrength(reply(setLine(option, std::to_string(option.min - 1)))), setReply(option, min));
        EXPECT_EQ(withoutStrength(reply(setLine(option, std::to_string(option.max + 1)))), setReply(option, max));
        EXPECT_EQ(withoutStrength(reply(setLine(option, "99999999999999999999"))), setReply(option, max));
        const std::string byDefault = std::to_string(option.defaultNumber);
        EXPECT_EQ(withoutStrength(reply(setLine(option, byDefault))), setReply(option, byDefault));
        // No digits read as 0, then held to the range; or refused, the value kept.
        if (refusesNonNumbers(option))
            EXPECT_EQ(reply(setLine(option, "abc")), "info string " + std::string(option.name) +
                                                         " takes a whole number from " + min + " to " + max +
                                                         ", stays " + byDefault + "\n");
        else
            EXPECT_EQ(reply(setLine(option, "abc")), setReply(option, std::to_string(std::max(option.min, 0))));
    }
    EXPECT_GE(spins, 4);
}

TEST_F(Options, ChecksTakeTrueOrFalseOnly) {
    int checks = 0;
    for (const UciOption& option : UciOptions) {
        if (option.type != OptionType::Check) continue;
        checks++;
        const std::string name(option.name);
        EXPECT_EQ(withoutStrength(reply(setLine(option, "true"))), setReply(option, "true"));
        EXPECT_EQ(reply(setLine(option, "yes")), "info string " + name + " takes true or false, stays true\n");
        EXPECT_EQ(reply(setLine(option, "True")), "info string " + name + " takes true or false, stays true\n");
        EXPECT_EQ(withoutStrength(reply(setLine(option, "false"))), setReply(option, "false"));
        EXPECT_EQ(reply(setLine(option, "")), "info string " + name + " takes true or false, stays false\n");
    }
    EXPECT_GE(checks, 2);
}

// Every default the "uci" reply lists is the value a freshly started engine holds (the start-up
// of the program: the table sized to Hash's default, a pool of Threads' default), read back from
// the record through each option; and what a setoption changes is what is read back.
TEST(OptionDefaults, TheUciReplyListsTheValuesOfAFreshEngine) {
    OutputFile out;
    LoopState state;
    openLoopState(state, createThreadPool(findOption("Threads")->defaultNumber), findOption("Hash")->defaultNumber,
                  out.file);
    ASSERT_TRUE(runCommand(state, "uci"));
    int listed = 0;
    for (const std::string& line : outputLines(out.text())) {
        if (line.rfind("option name ", 0) != 0 || line.find(" type button") != std::string::npos) continue;
        const std::size_t type = line.find(" type ");
        const UciOption* option = findOption(line.substr(12, type - 12));
        ASSERT_NE(option, nullptr) << line;
        // The default runs to the end of the line (a string may hold spaces) or to " min ".
        const std::size_t at = line.find(" default ") + 9;
        const std::string byDefault = line.substr(at, line.find(" min ", at) - at);
        if (option->name == "SyzygyPath" || option->name == "Debug Log File") {
            EXPECT_EQ(option->current, nullptr) << line;  // kept outside the record
            continue;
        }
        ASSERT_NE(option->current, nullptr) << line;
        EXPECT_EQ(option->current(state), byDefault) << line;
        listed++;
    }
    EXPECT_EQ(listed, static_cast<int>(UciOptions.size()) - 3);

    for (const UciOption& option : UciOptions) {
        if (!option.current || option.name == "Hash" || option.name == "Threads") continue;
        std::string value;
        if (option.type == OptionType::Check)
            value = option.defaultNumber ? "false" : "true";
        else if (option.type == OptionType::Spin)
            value = std::to_string(option.defaultNumber == option.min ? option.max : option.min);
        else
            continue;
        ASSERT_TRUE(runCommand(state, "setoption name " + std::string(option.name) + " value " + value));
        EXPECT_EQ(option.current(state), value) << option.name;
    }
    closeLoopState(state);
}

// A line names an option only exactly as "uci" lists it: anything else changes nothing and
// writes nothing.
TEST_F(Options, NearMissesOfEveryNameAreIgnored) {
    for (const UciOption& option : UciOptions) {
        const std::string name(option.name);
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string misses[] = {
            "setoption name " + lower + " value 1",
            "setoption name " + name + "x value 1",
            "setoption name " + name + "value",
            "setoption name " + name.substr(0, name.size() - 1) + " value 1",
        };
        for (const std::string& line : misses) EXPECT_EQ(reply(line), "") << line;
    }
    EXPECT_EQ(reply("setoption name MultiPV value 2"), "info string set MultiPV to 2\n");
    EXPECT_EQ(state.engine.options.search.multiPV, 2);
}

// The tuning options: not listed by "uci", each held to its entry's range, a value that is not a
// whole number refused, and what is set is what the network's search reads.
TEST_F(Options, TuningValuesAreUnlistedAndHeldToTheirRange) {
    const std::string listing = reply("uci");
    const SearchParams& params = state.engine.options.networkParams;
    for (const SearchValueEntry& entry : SearchValueTable) {
        const std::string name(entry.name), set = "setoption name " + name + " value ";
        EXPECT_EQ(listing.find("option name " + name + " "), std::string::npos) << name;
        EXPECT_EQ(params.value[entry.id], entry.network) << name;
        EXPECT_EQ(reply(set + std::to_string(entry.min - 1)),
                  "info string set " + name + " to " + std::to_string(entry.min) + "\n");
        EXPECT_EQ(reply(set + std::to_string(entry.max + 1)),
                  "info string set " + name + " to " + std::to_string(entry.max) + "\n");
        EXPECT_EQ(params.value[entry.id], entry.max) << name;
        EXPECT_EQ(reply(set + "12x"), "info string " + name + " takes a whole number from " +
                                          std::to_string(entry.min) + " to " + std::to_string(entry.max) + ", stays " +
                                          std::to_string(entry.max) + "\n");
        EXPECT_EQ(reply(set + std::to_string(entry.network)),
                  "info string set " + name + " to " + std::to_string(entry.network) + "\n");
        EXPECT_EQ(reply("setoption name " + name), "") << "no value, no option";
    }
    // The derived tables follow: twice the late-move counts, a different reduction table.
    reply("setoption name LmpScale value 200");
    EXPECT_EQ(params.lateMoveCounts[0][8], 2 * LateMoveCounts[0][8]);
    reply("setoption name LmrDivisor value 120");
    EXPECT_GT(params.lmr[63][63], LMRTable[63][63]);
    // The hand-made evaluation's set never moves.
    EXPECT_EQ(SpecifiedSearch.lateMoveCounts[0][8], LateMoveCounts[0][8]);
}

// The tablebase set-up's count is the command loop's line, before the option's own.
TEST_F(Options, SyzygyPathSaysHowManyTablesItFound) {
    REQUIRE_SYZYGY(dir);
    const std::string lines = reply("setoption name SyzygyPath value " + dir);
    EXPECT_EQ(lines.rfind("info string found ", 0), 0u) << lines;
    EXPECT_EQ(lines.substr(lines.find('\n') + 1), "info string set SyzygyPath to " + dir + "\n");
    const TestRegistry own;
    EXPECT_EQ(lines.substr(0, lines.find('\n')),
              "info string found " + std::to_string(tb_init_impl(own.registry, dir.c_str())) + " tablebases");
    EXPECT_EQ(reply("setoption name SyzygyPath value <empty>"), "info string set SyzygyPath to <empty>\n");
    reply("setoption name SyzygyPath value " + dir);
    // Nothing after "value" clears a string option, as an empty value does.
    EXPECT_EQ(reply("setoption name SyzygyPath value"), "info string set SyzygyPath to \n");
}

// The network's line of the "eval" reply ("network eval N ..."), empty when there is none.
std::string networkLine(const std::string& evalReply) {
    const std::size_t at = evalReply.find("network eval ");
    return at == std::string::npos ? std::string() : evalReply.substr(at, evalReply.find('\n', at) - at);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

TEST_F(Options, UseNnueChoosesTheEvaluation) {
    EXPECT_EQ(state.engine.options.search.network, USE_NNUE_DEFAULT ? &state.engine.nnue.network : nullptr)
        << "a fresh engine evaluates as the default says";
    EXPECT_EQ(reply("setoption name Use NNUE value false"), "info string set Use NNUE to false\n");
    const std::string handMade = reply("eval");
    EXPECT_EQ(state.engine.options.search.network, nullptr);
    EXPECT_EQ(networkLine(handMade), "");
    EXPECT_EQ(reply("setoption name Use NNUE value true"), "info string set Use NNUE to true\n");
    EXPECT_EQ(state.engine.options.search.network, &state.engine.nnue.network);
    const std::string withNetwork = reply("eval");
    EXPECT_NE(networkLine(withNetwork), "");
    EXPECT_EQ(withNetwork.substr(0, handMade.size()), handMade) << "the hand-made trace stays as it is";
    EXPECT_EQ(reply("setoption name Use NNUE value false"), "info string set Use NNUE to false\n");
    EXPECT_EQ(state.engine.options.search.network, nullptr);
    EXPECT_EQ(reply("eval"), handMade);
}

// A refused file is one line, and the network in use stays; an empty value is the built-in one.
TEST_F(Options, EvalFileRefusalKeepsTheNetworkInUse) {
    ScratchDir dir("evalfile");
    const std::vector<uint8_t> valid = networkBytes(randomNetwork(64, NNUE_SCRELU, 5));
    writeFile(dir.path + "/good.vlnn", valid);
    writeFile(dir.path + "/short.vlnn", std::vector<uint8_t>(valid.begin(), valid.end() - 2));
    std::vector<uint8_t> damaged = valid;
    damaged[NNUE_HEADER_SIZE + 7] ^= 0x40;
    writeFile(dir.path + "/damaged.vlnn", damaged);
    reply("setoption name Use NNUE value true");
    const std::string builtIn = networkLine(reply("eval"));

    EXPECT_EQ(reply("setoption name EvalFile value " + dir.path + "/good.vlnn"),
              "info string set EvalFile to " + dir.path + "/good.vlnn\n");
    EXPECT_EQ(state.engine.nnue.network.hidden, 64);
    const std::string loaded = networkLine(reply("eval"));
    EXPECT_NE(loaded, builtIn);
    for (const char* name : {"short.vlnn", "damaged.vlnn", "missing.vlnn"}) {
        const std::string text = reply("setoption name EvalFile value " + dir.path + "/" + name);
        EXPECT_EQ(text.rfind("info string EvalFile ", 0), 0u) << text;
        EXPECT_NE(text.find("refused"), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(networkLine(reply("eval")), loaded) << name;
    }
    // "<empty>", the default the "uci" reply lists and GUIs send back, is the built-in network;
    // so is nothing after "value".
    EXPECT_EQ(reply("setoption name EvalFile value <empty>"), "info string set EvalFile to <empty>\n");
    EXPECT_EQ(networkLine(reply("eval")), builtIn);
    reply("setoption name EvalFile value " + dir.path + "/good.vlnn");
    EXPECT_EQ(reply("setoption name EvalFile value"), "info string set EvalFile to <empty>\n");
    EXPECT_EQ(networkLine(reply("eval")), builtIn);
}

// Scores the other evaluation left in the table are not taken: a switch of Use NNUE empties it.
TEST_F(Options, SwitchingTheEvaluationEmptiesTheTable) {
    const uint64_t key = 0x123456789ABCDEF0ull;
    for (const char* value : {"false", "true"}) {
        storeTTEntry(state.engine.table, key, NO_MOVE, 123, 45, 9, 1);
        Move move;
        int score = 0, eval = 0, depth = 0, bound = 0;
        ASSERT_TRUE(getTTEntry(state.engine.table, key, &move, &score, &eval, &depth, &bound));
        reply(std::string("setoption name Use NNUE value ") + value);
        EXPECT_FALSE(getTTEntry(state.engine.table, key, &move, &score, &eval, &depth, &bound))
            << "an entry of the other evaluation after Use NNUE " << value;
    }
}

// "setoption name X" without "value" is no setting: nothing changes and nothing is written (a
// value read from nothing would set Hash to 1 MB and clear the tables).
TEST_F(Options, ANameWithoutValueChangesNothing) {
    ScratchDir dir("novalue");
    writeFile(dir.path + "/net.vlnn", networkBytes(randomNetwork(64, NNUE_SCRELU, 5)));
    const std::string tables = syzygyDir();
    for (const std::string& line : std::vector<std::string>{
             "setoption name Hash value 2", "setoption name MultiPV value 3", "setoption name Use NNUE value true",
             "setoption name UCI_Elo value 2000", "setoption name EvalFile value " + dir.path + "/net.vlnn",
             "setoption name SyzygyPath value " + tables})
        reply(line);
    const int largest = tablebasesLargest(state.engine.tables);
    EXPECT_TRUE(tables.empty() || largest > 0);
    for (const UciOption& option : UciOptions) {
        if (option.type == OptionType::Button) continue;
        const std::string before = option.current ? option.current(state) : "";
        for (const std::string& line :
             {"setoption name " + std::string(option.name), "setoption name " + std::string(option.name) + " "}) {
            EXPECT_EQ(reply(line), "") << line;
            if (option.current) {
                EXPECT_EQ(option.current(state), before) << line;
            }
        }
    }
    EXPECT_EQ(tablebasesLargest(state.engine.tables), largest);
    EXPECT_EQ(state.engine.nnue.network.hidden, 64);
}

#ifndef _WIN32
// What is not a regular file is refused at once, the network in use kept: a pipe, whose opening
// would wait for a writer for ever, and devices, which would give bytes for ever.
TEST(EvalFile, APipeOrADeviceIsRefusedWithoutBlocking) {
    const ScratchDir scratch("evalfile");
    ASSERT_FALSE(scratch.path.empty());
    const std::string pipe = scratch.path + "/net.vlnn";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, std::string("/dev/urandom"), std::string("/dev/zero")}) {
        const EngineRun run =
            runEngine("setoption name EvalFile value " + path + "\nisready\neval\nquit\n", "", VELLORIC_BINARY, 10000);
        const std::vector<std::string> lines = outputLines(run.out);
        ASSERT_GE(lines.size(), 2u) << path << ": " << run.out;
        EXPECT_EQ(lines[0], "info string EvalFile " + path + " refused: cannot open " + path +
                                " (not a regular file); the network in use stays");
        EXPECT_EQ(lines[1], "readyok") << path;
        EXPECT_EQ(run.status, 0) << path;
    }
}
#endif

// A network whose name goes beyond ASCII is found whichever way a GUI spells the name: in UTF-8
// and, on Windows, in the ANSI code page as well.
TEST_F(Options, ANetworkNamedBeyondAsciiIsLoaded) {
    const ScratchDir dir("evalfile");
    ASSERT_FALSE(dir.path.empty());
    const std::vector<uint8_t> bytes = networkBytes(randomNetwork(96, NNUE_SCRELU, 6));
    std::ofstream(std::filesystem::path(dir.path) / std::u8string(u8"net_\u00f1\u00e9.vlnn"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::vector<std::string> spellings = {dir.path + "/net_\xc3\xb1\xc3\xa9.vlnn"};
#ifdef _WIN32
    if (GetACP() == 1252) spellings.push_back(dir.path + "/net_\xf1\xe9.vlnn");
    EXPECT_EQ(spellings.size(), 2u) << "the ANSI code page is " << GetACP() << ", not 1252";
#endif
    for (const std::string& path : spellings) {
        reply("setoption name EvalFile value <empty>");
        EXPECT_EQ(reply("setoption name EvalFile value " + path), "info string set EvalFile to " + path + "\n");
        EXPECT_EQ(state.engine.nnue.network.hidden, 96) << path;
    }
}

}  // namespace
