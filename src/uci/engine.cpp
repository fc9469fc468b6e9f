#include "uci/engine.h"

#include "tablebase/registry.h"
#include "uci/options.h"
#include "uci/protocol_output.h"

namespace {

int defaultOf(std::string_view name) { return findOption(name)->defaultNumber; }

}  // namespace

void openNnueState(NnueState& state) {
    // The build refuses nothing it embeds, and the suite reads the same bytes: this cannot fail
    // short of a damaged program, which would then evaluate with the hand-made evaluation only.
    state.file.clear();
    state.use = loadDefaultNetwork(state.network) && USE_NNUE_DEFAULT;
}

void openEngine(Engine& engine, Thread* pool, int hashMB) {
    engine.pool = pool;
    // The record may hold anything yet: no table to give back, the first generation.
    engine.table.buckets = nullptr;
    engine.table.hashMask = 0;
    engine.table.generation.store(0, std::memory_order_relaxed);
    initTT(engine.table, static_cast<uint64_t>(hashMB));
    initOwnBook(engine.book);
    engine.book.enabled = defaultOf("OwnBook");
    engine.book.heaviest = defaultOf("BookBestMove");
    openNnueState(engine.nnue);
    engine.nnue.use = defaultOf("Use NNUE");
    engine.tables = new TBRegistry;
    // A table left out says so in the conversation (and its log), as every line does.
    engine.tables->message = [](const char* message) { protocolWritef(stdout, "info string %s\n", message); };

    EngineOptions& options = engine.options;
    options.skill = defaultSkill();
    options.skill.limitStrength = defaultOf("UCI_LimitStrength");
    options.skill.elo = defaultOf("UCI_Elo");
    options.skill.level = defaultOf("Skill Level");
    options.search.MoveOverhead = defaultOf("MoveOverhead");
    options.search.multiPV = defaultOf("MultiPV");
    options.search.TB_PROBE_DEPTH = defaultOf("SyzygyProbeDepth");
    options.search.TB_PROBE_LIMIT = defaultOf("SyzygyProbeLimit");
    options.search.TB_FIFTY_MOVE_RULE = defaultOf("Syzygy50MoveRule");
    options.search.skill = &options.skill;
    options.search.network = networkInUse(engine.nnue);
    options.search.tables = engine.tables;
    options.search.table = &engine.table;
    options.networkParams = NetworkSearchDefaults;
    options.search.networkParams = &options.networkParams;
    options.ponder = defaultOf("Ponder");
    options.showWdl = defaultOf("UCI_ShowWDL");
    options.analyseMode = defaultOf("UCI_AnalyseMode");
}

void closeEngine(Engine& engine) {
    deleteThreadPool(engine.pool);
    engine.pool = nullptr;
    releaseTT(engine.table);
    closeBook(&engine.book.book);
    delete engine.tables;
    engine.tables = nullptr;
}
