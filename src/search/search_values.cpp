/*
 * Turns a set of tunable values into the tables a search indexes, and finds a tunable by its name.
 * The value array must be filled before the derivation runs, and a later change to a value reaches
 * the tables only when the derivation runs again.
 */
#include "search/search_values.h"

#include <cmath>

#include "movegen/history.h"

namespace {

// Checked at compile time because an id serves directly as an index into the value array.
constexpr bool tableInOrder() {
    for (int i = 0; i < SEARCH_VALUE_COUNT; i++) {
        const SearchValueEntry& e = SearchValueTable[i];
        if (e.id != i || e.min > e.handMade || e.handMade > e.max || e.min > e.network || e.network > e.max ||
            !(e.step > 0))
            return false;
    }
    return true;
}
static_assert(tableInOrder(), "SearchValueTable: entries in SearchValueId order, values within their ranges");

}  // namespace

SearchParams SpecifiedSearch;
SearchParams NetworkSearchDefaults;

void deriveSearchParams(SearchParams& params) {
    const int* v = params.value;
    // Hundredths that are exact in binary at the specified values (0.75, 2.25), so that the
    // hand-made evaluation's table is the one its values always gave.
    const double base = v[LMR_BASE] / 100.0, divisor = v[LMR_DIVISOR] / 100.0;
    // Row and column 0 hold 0, as the logarithm of 0 is minus infinity. Depth 8 with 8 moves
    // played at 75 and 225 gives 0.75 + 4.32 / 2.25 = 2.67, stored as 2.
    for (int depth = 0; depth < 64; depth++)
        for (int played = 0; played < 64; played++)
            params.lmr[depth][played] =
                depth && played ? static_cast<int>(base + std::log(depth) * std::log(played) / divisor) : 0;
    for (int improving = 0; improving < 2; improving++) {
        const int scale = v[improving ? LMP_IMPROVING_SCALE : LMP_SCALE];
        for (int depth = 0; depth < 16; depth++)
            params.lateMoveCounts[improving][depth] = depth < 9 ? LateMoveCounts[improving][depth] * scale / 100 : 0;
    }
    params.counterMoveHistoryLimit[0] = v[CMH_LIMIT];
    params.counterMoveHistoryLimit[1] = v[CMH_LIMIT_IMPROVING];
}

const SearchValueEntry* findSearchValue(std::string_view name) {
    for (const SearchValueEntry& entry : SearchValueTable)
        if (entry.name == name) return &entry;
    return nullptr;
}
