/*
 * Finds the table files in a list of folders and hands out their records for probing. tb_init_impl
 * splits the path, init_tablebases tries the possible material names, and init_tb registers those
 * whose file exists, hashed under the keys of both colour assignments. Nothing stays mapped at
 * that point: load_wdl_table maps a file when a probe first needs it, under the registry's mutex.
 * load_dtz_table builds its records from the registered WDL ones and keeps them in a small
 * most-recently-used cache without a lock. Initialising again releases the mappings, so no probe
 * may run during it.
 */
#include "tablebase/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "tablebase/decompress.h"
#include "tablebase/tablebase.h"

void tb_write_to_standard_output(const char* message) {
    std::printf("%s\n", message);
    std::fflush(stdout);
}

int tablebasesLargest(const TBRegistry* registry) { return registry ? registry->TB_LARGEST : 0; }

namespace {

// Key of a material given as counters by piece code (colour * 8 + type); own is the colour whose
// pieces take the own-side weights.
uint64_t key_of_counts(const int* counts, int own) {
    uint64_t key = 0;
    // Must add the same weights as calc_key, or positions would miss their table. Kings, type 6,
    // are left out of both.
    for (int type = 1; type <= 5; type++) {
        key += static_cast<uint64_t>(counts[own * 8 + type]) * key_weights[0][type - 1];
        key += static_cast<uint64_t>(counts[(1 - own) * 8 + type]) * key_weights[1][type - 1];
    }
    return key;
}

void reset_header(TBHeader& h) {
    h.base = nullptr;
    h.key = 0;
    h.mapping = MappedFile{};
    h.loaded.store(0, std::memory_order_relaxed);
    h.piece_count = 0;
    h.symmetric = 0;
    h.has_pawns = 0;
    h.corrupted.store(0, std::memory_order_relaxed);
}

int free_slots(const TBRegistry& registry, uint64_t key) {
    int n = 0;
    // The top ten bits of the key choose the bucket. A slot is free when its table is null,
    // whatever its key, because a failed load sets the key to 0 while the record stays.
    for (const TableHashSlot& slot : registry.hash[key >> 54]) n += slot.table == nullptr;
    return n;
}

// Room for a record under both its keys.
bool hash_has_room(const TBRegistry& registry, uint64_t key, uint64_t key2) {
    if (key == key2) return free_slots(registry, key) >= 1;
    if ((key >> 54) == (key2 >> 54)) return free_slots(registry, key) >= 2;
    return free_slots(registry, key) >= 1 && free_slots(registry, key2) >= 1;
}

void insert_hash(TBRegistry& registry, uint64_t key, TBHeader* table) {
    // A full bucket would drop the entry silently, which is why init_tb asks hash_has_room first.
    for (TableHashSlot& slot : registry.hash[key >> 54]) {
        if (!slot.table) {
            slot.key.store(key, std::memory_order_relaxed);
            slot.table = table;
            return;
        }
    }
}

// Tables found but left out for want of room: said in one line once discovery ends.
bool leave_out(LeftOut* left_out, const char* limit) {
    if (left_out->count++ == 0) left_out->limit = limit;
    return false;
}

void clear_registry(TBRegistry& registry) {
    // Mappings must be released before this: release_tablebases relies on the counts reset here,
    // and the DTZ records are owned through the cache pointers overwritten below.
    registry.num_piece = 0;
    registry.num_pawn = 0;
    registry.TB_LARGEST = 0;
    for (auto& bucket : registry.hash)
        for (auto& slot : bucket) {
            slot.key.store(0, std::memory_order_relaxed);
            slot.table = nullptr;
        }
    for (auto& slot : registry.dtz_cache) slot = DtzCacheSlot{0, 0, nullptr};
}

void try_table(TBRegistry& registry, const char* name, LeftOut* left_out) {
    FileHandle file = open_tb(registry, name, ".rtbw");
    if (file == NO_FILE) return;
    // The file was opened just to see that it exists; init_tb works from the name alone.
    closeFile(file);
    init_tb(registry, name, left_out);
}

// Folders are separated by ";" everywhere, and by ":" too where a path never holds one (as PATH
// is written there); Windows keeps ";" alone, for its drive letters.
bool isPathSeparator(char c) {
#ifdef _WIN32
    return c == ';';
#else
    return c == ';' || c == ':';
#endif
}

void forget_path(TBRegistry& registry) {
    std::free(registry.path_string);
    std::free(registry.paths);
    registry.path_string = nullptr;
    registry.paths = nullptr;
    registry.num_paths = 0;
}

}  // namespace

TBRegistry::~TBRegistry() {
    release_tablebases(*this);
    forget_path(*this);
}

// The whole key is compared, since materials with the same top bits share a bucket. 0 matches an
// empty slot, so callers must not ask for it.
const TableHashSlot* find_table_slot(const TBRegistry& registry, uint64_t key) {
    const TableHashSlot* bucket = registry.hash[key >> 54];
    for (int i = 0; i < HSHMAX; i++)
        if (bucket[i].key.load(std::memory_order_relaxed) == key) return &bucket[i];
    return nullptr;
}

// With mirror set, the colours trade weights, which gives the key of the same material with its
// sides swapped. A lone white rook gives key_weights[0][3], or key_weights[1][3] when mirrored.
uint64_t calc_key(const TBPosition& pos, int mirror) {
    const Bitboard own = mirror ? pos.black : pos.white;
    const Bitboard other = mirror ? pos.white : pos.black;
    const Bitboard byType[5] = {pos.pawns, pos.knights, pos.bishops, pos.rooks, pos.queens};
    uint64_t key = 0;
    for (int t = 0; t < 5; t++) {
        key += static_cast<uint64_t>(tb_pop_count(own & byType[t])) * key_weights[0][t];
        key += static_cast<uint64_t>(tb_pop_count(other & byType[t])) * key_weights[1][t];
    }
    return key;
}

// Letters run queen, rook, bishop, knight, pawn, the order in which init_tablebases builds its
// names, so the result matches a file name. King, rook and pawn against king and knight give
// KRPvKN, or KNvKRP with mirror set. Six pieces need 8 characters, counting the v and the final 0.
void prt_str(const TBPosition& pos, char* str, int mirror) {
    const Bitboard sides[2] = {mirror ? pos.black : pos.white, mirror ? pos.white : pos.black};
    const Bitboard byLetter[5] = {pos.queens, pos.rooks, pos.bishops, pos.knights, pos.pawns};
    for (int side = 0; side < 2; side++) {
        if (side) *str++ = 'v';
        *str++ = 'K';
        for (int letter = 0; letter < 5; letter++)
            for (int n = tb_pop_count(sides[side] & byLetter[letter]); n > 0; n--) *str++ = pchr[1 + letter];
    }
    *str = 0;
}

FileHandle open_tb(const TBRegistry& registry, const char* name, const char* suffix) {
    char full[TB_NAME_MAX + 1];
    for (int i = 0; i < registry.num_paths; i++) {
        const int len = std::snprintf(full, sizeof full, "%s/%s%s", registry.paths[i], name, suffix);
        if (len < 0 || len > TB_NAME_MAX) return NO_FILE;
        FileHandle file = openReadOnlyFile(full);
        if (file != NO_FILE) return file;
    }
    return NO_FILE;
}

// missing tells an absent file, which prints nothing here, from a failed mapping, which sends a
// message; both return null.
const uint8_t* map_file(const TBRegistry& registry, const char* name, const char* suffix, MappedFile* mapping,
                        bool* missing) {
    FileHandle file = open_tb(registry, name, suffix);
    *missing = file == NO_FILE;
    if (file == NO_FILE) return nullptr;
    char line[TB_NAME_MAX + 96];
    unsigned long error = 0;
    if (!createFileMapping(file, mapping)) {
        std::snprintf(line, sizeof line, "CreateFileMapping() failed.");
    } else if (!mapFileView(file, mapping, &error)) {
        std::snprintf(line, sizeof line, "MapViewOfFile() failed, name = %s%s, error = %lu.", name, suffix, error);
    } else {
        closeFile(file);
        return mapping->data;
    }
    closeFile(file);
    *mapping = MappedFile{};
    registry.message(line);
    return nullptr;
}

void release_table(TBHeader* table, int dtz) {
    // A null base means that nothing is mapped. Clearing it below keeps a second release from
    // unmapping twice.
    if (table->base) {
        int error = 0;
        if (!unmapFile(&table->mapping, &error)) std::fprintf(stderr, "unmap failed, error code %d", error);
    }
    table->base = nullptr;
    table->mapping = MappedFile{};
    release_decoders(table, dtz);
}

void free_dtz_table(TBHeader* table) {
    release_table(table, 1);
    // The record must be deleted as the type it was created as, so has_pawns has to be set before
    // this runs.
    if (table->has_pawns)
        delete reinterpret_cast<DtzPawnTable*>(table);
    else
        delete reinterpret_cast<DtzPieceTable*>(table);
}

void release_tablebases(TBRegistry& registry) {
    // WDL records live in the registry's own arrays and are just emptied, while DTZ records come
    // from new in load_dtz_table and are deleted.
    for (int i = 0; i < registry.num_piece; i++) release_table(reinterpret_cast<TBHeader*>(&registry.piece[i]), 0);
    for (int i = 0; i < registry.num_pawn; i++) release_table(reinterpret_cast<TBHeader*>(&registry.pawn[i]), 0);
    for (auto& slot : registry.dtz_cache)
        if (slot.table) {
            free_dtz_table(slot.table);
            slot.table = nullptr;
        }
}

bool init_tb(TBRegistry& registry, const char* name, LeftOut* left_out) {
    int counts[16] = {};
    int colour = 0;
    for (const char* s = name; *s; s++) {
        switch (*s) {
            // Pieces after the v get codes 8 higher: KRPvKN fills counts[6], counts[4] and
            // counts[1], then counts[14] and counts[10].
            case 'v': colour = 8; break;
            case 'P': counts[1 + colour]++; break;
            case 'N': counts[2 + colour]++; break;
            case 'B': counts[3 + colour]++; break;
            case 'R': counts[4 + colour]++; break;
            case 'Q': counts[5 + colour]++; break;
            case 'K': counts[6 + colour]++; break;
            default: break;
        }
    }
    const uint64_t key = key_of_counts(counts, 0);
    const uint64_t key2 = key_of_counts(counts, 1);
    const int pawns = counts[1] + counts[9];
    // Tested before a record is taken, so a table left out here uses up no record.
    if (!hash_has_room(registry, key, key2)) return leave_out(left_out, "HSHMAX too low!");

    TBHeader* header;
    if (pawns > 0) {
        if (registry.num_pawn >= registry.pawn_capacity) return leave_out(left_out, "TBMAX_PAWN limit too low!");
        WdlPawnTable& t = registry.pawn[registry.num_pawn++];
        header = reinterpret_cast<TBHeader*>(&t);  // the record starts with its header
        reset_header(*header);
        t.pawn_counts[0] = static_cast<uint8_t>(counts[1]);
        t.pawn_counts[1] = static_cast<uint8_t>(counts[9]);
        // The leading pawns are those of the side with fewer, provided it has one: 2 against 1
        // gives {1, 2}, 0 against 1 gives {1, 0}, and equal counts stay as they are.
        if (counts[9] > 0 && (counts[1] == 0 || counts[9] < counts[1])) {
            t.pawn_counts[0] = static_cast<uint8_t>(counts[9]);
            t.pawn_counts[1] = static_cast<uint8_t>(counts[1]);
        }
        for (auto& file : t.files) file.decoders[0] = file.decoders[1] = nullptr;
    } else {
        if (registry.num_piece >= registry.piece_capacity) return leave_out(left_out, "TBMAX_PIECE limit too low!");
        WdlPieceTable& t = registry.piece[registry.num_piece++];
        header = reinterpret_cast<TBHeader*>(&t);  // the record starts with its header
        reset_header(*header);
        // Kings count as singles too. KRvK has three and gets encoding 0; KRRvK has just the two
        // kings and gets 2.
        int singles = 0;
        for (int code = 0; code < 16; code++) singles += counts[code] == 1;
        t.encoding = singles >= 3 ? 0 : 2;
        t.decoders[0] = t.decoders[1] = nullptr;
    }
    int total = 0;
    for (int code = 0; code < 16; code++) total += counts[code];
    header->key = key;
    header->piece_count = static_cast<uint8_t>(total);
    header->symmetric = key == key2;
    header->has_pawns = pawns > 0;
    if (total > registry.TB_LARGEST) registry.TB_LARGEST = total;

    // Both keys lead to one record, so a position with the colours swapped finds it too; the
    // prober compares its key with header->key to tell the two cases apart.
    insert_hash(registry, key, header);
    if (key2 != key) insert_hash(registry, key2, header);
    return true;
}

// Tries 510 names, from 3 pieces to 6. The indexes follow pchr, and within a side they do not
// decrease, so the same pieces are not named twice in another order.
void init_tablebases(TBRegistry& registry) {
    clear_registry(registry);
    LeftOut left_out;
    char name[32];
    for (int i = 1; i <= 5; i++) {
        std::snprintf(name, sizeof name, "K%cvK", pchr[i]);
        try_table(registry, name, &left_out);
    }
    // Starting j at i skips KRvKQ, which is KQvKR with the colours swapped and is found under that
    // record's second key.
    for (int i = 1; i <= 5; i++)
        for (int j = i; j <= 5; j++) {
            std::snprintf(name, sizeof name, "K%cvK%c", pchr[i], pchr[j]);
            try_table(registry, name, &left_out);
        }
    for (int i = 1; i <= 5; i++)
        for (int j = i; j <= 5; j++) {
            std::snprintf(name, sizeof name, "K%c%cvK", pchr[i], pchr[j]);
            try_table(registry, name, &left_out);
        }
    for (int i = 1; i <= 5; i++)
        for (int j = i; j <= 5; j++)
            for (int k = 1; k <= 5; k++) {
                std::snprintf(name, sizeof name, "K%c%cvK%c", pchr[i], pchr[j], pchr[k]);
                try_table(registry, name, &left_out);
            }
    for (int i = 1; i <= 5; i++)
        for (int j = i; j <= 5; j++)
            for (int k = j; k <= 5; k++) {
                std::snprintf(name, sizeof name, "K%c%c%cvK", pchr[i], pchr[j], pchr[k]);
                try_table(registry, name, &left_out);
            }
    // With two pieces a side, l starts at j when k equals i, so the second pair does not come
    // before the first. For i = 1 and j = 3 this tries KQBvKQB but not KQBvKQR, which is KQRvKQB
    // with the colours swapped.
    for (int i = 1; i <= 5; i++)
        for (int j = i; j <= 5; j++)
            for (int k = i; k <= 5; k++)
                for (int l = (k == i ? j : k); l <= 5; l++) {
                    std::snprintf(name, sizeof name, "K%c%cvK%c%c", pchr[i], pchr[j], pchr[k], pchr[l]);
                    try_table(registry, name, &left_out);
                }
    for (int i = 1; i <= 5; i++)
        for (int j = i; j <= 5; j++)
            for (int k = j; k <= 5; k++)
                for (int l = 1; l <= 5; l++) {
                    std::snprintf(name, sizeof name, "K%c%c%cvK%c", pchr[i], pchr[j], pchr[k], pchr[l]);
                    try_table(registry, name, &left_out);
                }
    for (int i = 1; i <= 5; i++)
        for (int j = i; j <= 5; j++)
            for (int k = j; k <= 5; k++)
                for (int l = k; l <= 5; l++) {
                    std::snprintf(name, sizeof name, "K%c%c%c%cvK", pchr[i], pchr[j], pchr[k], pchr[l]);
                    try_table(registry, name, &left_out);
                }
    if (left_out.count > 0) {
        char line[96];
        std::snprintf(line, sizeof line, "%s %d tables left out.", left_out.limit, left_out.count);
        registry.message(line);
    }
}

int tb_init_impl(TBRegistry& registry, const char* path) {
    // The index tables are shared by every registry: filled once, before the first of them
    // registers anything a probe could read.
    static std::once_flag indexTables;
    std::call_once(indexTables, init_index_tables);
    forget_path(registry);
    // Has to come before clear_registry, which resets the counts this walks over.
    release_tablebases(registry);

    if (!path || !*path || std::strcmp(path, "<empty>") == 0) {
        clear_registry(registry);
        return -1;
    }

    const std::size_t len = std::strlen(path);
    // The copy is cut up in place: separators become 0, so a folder is a string of its own and
    // paths points into this block. A folder starts at a nonzero character that is first or
    // follows a 0, so a;;b yields two. The second pass uses the same rule and fills exactly count
    // entries.
    char* text = registry.path_string = static_cast<char*>(std::malloc(len + 1));
    std::memcpy(text, path, len + 1);
    int count = 0;
    for (std::size_t i = 0; i < len; i++) {
        if (isPathSeparator(text[i]))
            text[i] = 0;
        else if (i == 0 || text[i - 1] == 0)
            count++;
    }
    registry.paths = static_cast<char**>(std::malloc(sizeof(char*) * (count > 0 ? count : 1)));
    registry.num_paths = 0;
    for (std::size_t i = 0; i < len; i++)
        if (text[i] && (i == 0 || text[i - 1] == 0)) registry.paths[registry.num_paths++] = text + i;

    init_tablebases(registry);
    return registry.num_piece + registry.num_pawn;
}

bool load_wdl_table(const TBRegistry& registry, const TBPosition& pos, const TableHashSlot* slot, uint64_t key) {
    TBHeader* table = slot->table;
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Another thread may have finished the load while this one waited for the mutex.
    if (table->loaded.load(std::memory_order_acquire)) return true;
    char name[16];
    // The file is named in the record's own colour order. White king against black king and rook
    // does not match table->key, so the name is mirrored to KRvK.
    prt_str(pos, name, table->key != key);
    bool missing = false;
    table->base = map_file(registry, name, ".rtbw", &table->mapping, &missing);
    if (!table->base) {
        if (missing) std::fprintf(stderr, "Could not find %s.rtbw\n", name);
        // With its key gone from the hash, later probes fail at the lookup instead of trying the
        // file again.
        slot->key.store(0, std::memory_order_relaxed);
        return false;
    }
    if (!prepare_wdl_table(table)) {
        std::fprintf(stderr, "Corrupted table.\n");
        release_table(table, 0);
        slot->key.store(0, std::memory_order_relaxed);
        return false;
    }
    // Stored last, with release order: a thread that reads 1 here with acquire also sees base and
    // the prepared record.
    table->loaded.store(1, std::memory_order_release);
    return true;
}

TBHeader* load_dtz_table(const TBRegistry& registry, const TBPosition& pos, uint64_t key, int* success) {
    DtzCacheSlot* const cache = registry.dtz_cache;
    // A hit may hold a null table: the slot of a failed load stays in the cache, which keeps the
    // file from being tried again until the entry falls out.
    if (cache[0].key1 == key || cache[0].key2 == key) return cache[0].table;
    for (int j = 1; j < DTZ_CACHE_SIZE; j++) {
        if (cache[j].key1 == key || cache[j].key2 == key) {
            const DtzCacheSlot hit = cache[j];
            // The hit moves to the front and the entries before it go back one place, so the last
            // slot is the least recently used.
            for (int i = j; i > 0; i--) cache[i] = cache[i - 1];
            cache[0] = hit;
            return hit.table;
        }
    }

    const TableHashSlot* slot = find_table_slot(registry, key);
    if (!slot) {
        *success = 0;
        return nullptr;
    }
    const int mirror = key != slot->table->key;
    char name[16];
    prt_str(pos, name, mirror);

    // Freed before the shift below overwrites the pointer that owns it.
    if (cache[DTZ_CACHE_SIZE - 1].table) free_dtz_table(cache[DTZ_CACHE_SIZE - 1].table);
    for (int i = DTZ_CACHE_SIZE - 1; i > 0; i--) cache[i] = cache[i - 1];
    // key1 is the key in the record's own colour order. The table stays null if a step below
    // fails.
    cache[0] = DtzCacheSlot{calc_key(pos, mirror), calc_key(pos, !mirror), nullptr};

    // load_wdl_table clears just the slot it was asked for, so this second lookup can miss
    // although the first one hit.
    const TableHashSlot* own = find_table_slot(registry, cache[0].key1);
    if (!own) {
        *success = 0;
        return nullptr;
    }
    const TBHeader* wdl = own->table;
    TBHeader* table;
    if (wdl->has_pawns) {
        auto* t = new DtzPawnTable{};
        const auto* w = reinterpret_cast<const WdlPawnTable*>(wdl);
        t->pawn_counts[0] = w->pawn_counts[0];
        t->pawn_counts[1] = w->pawn_counts[1];
        table = reinterpret_cast<TBHeader*>(t);  // the record starts with its header
    } else {
        auto* t = new DtzPieceTable{};
        t->encoding = reinterpret_cast<const WdlPieceTable*>(wdl)->encoding;
        table = reinterpret_cast<TBHeader*>(t);  // the record starts with its header
    }
    // prepare_dtz_table is given just this record, so the material's description has to be copied
    // in first.
    table->key = wdl->key;
    table->piece_count = wdl->piece_count;
    table->symmetric = wdl->symmetric;
    table->has_pawns = wdl->has_pawns;
    bool missing = false;
    table->base = map_file(registry, name, ".rtbz", &table->mapping, &missing);
    if (!table->base) {
        free_dtz_table(table);
        return nullptr;
    }
    if (!prepare_dtz_table(table)) {
        std::fprintf(stderr, "Corrupted table.\n");
        free_dtz_table(table);
        return nullptr;
    }
    cache[0].table = table;
    return table;
}
