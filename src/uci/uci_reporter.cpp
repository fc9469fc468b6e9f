/*
 * Turns the search's reports into UCI "info" lines. uciReporter picks one set of callbacks when
 * the reporter is made, with or without win/draw/loss figures, so the choice holds for the
 * reporter's whole life. The output stream travels through the search as an untyped context
 * pointer that each callback turns back into a FILE*. Each line leaves through protocolWrite,
 * directly or by way of protocolWritef, while formatDepthReport only fills the caller's buffer and
 * does no output.
 */
#include "uci/uci_reporter.h"

#include <cinttypes>
#include <string>

#include "board/move.h"
#include "search/tt.h"
#include "uci/protocol_output.h"
#include "uci/wdl.h"

namespace {

// The cast holds only because uciReporter stores the FILE* itself as the context; another kind of
// context there would break each callback.
FILE* outputOf(void* context) { return static_cast<FILE*>(context); }

// " wdl W D L", or nothing without figures.
std::string wdlField(const WdlFigures* figures) {
    if (!figures) return "";
    return " wdl " + std::to_string(figures->win) + " " + std::to_string(figures->draw) + " " +
           std::to_string(figures->loss);
}

void writeDepthWith(void* context, const DepthReport& report, bool showWdl) {
    // A variation too long for this buffer is cut after a whole move by formatDepthReport, so the
    // line still ends in a newline.
    char text[2048];
    const std::size_t length = formatDepthReport(text, sizeof text, report, showWdl);
    protocolWrite(outputOf(context), std::string_view(text, length));
}

void writeDepth(void* context, const DepthReport& report) { writeDepthWith(context, report, false); }
void writeDepthWdl(void* context, const DepthReport& report) { writeDepthWith(context, report, true); }

void writeCurrmove(void* context, const CurrmoveReport& report) {
    char move[8];
    moveToString(*report.root, report.move, move);
    protocolWritef(outputOf(context), "info depth %d currmove %s currmovenumber %d\n", report.depth, move,
                   report.number);
}

void writeTablebaseRootWith(void* context, const TablebaseRootReport& report, const WdlFigures* figures) {
    // The tables answer only roots without castling rights: standard move text is the game's.
    char move[8];
    moveToString(report.move, move);
    char field[24] = "";
    // The field brings its own leading space, so a multipv of 0 leaves no gap in the line.
    if (report.multipv > 0) std::snprintf(field, sizeof field, " multipv %d", report.multipv);
    // The string from wdlField is a temporary that lives until this whole call ends, so its
    // c_str() stays valid while the line is formatted.
    protocolWritef(outputOf(context),
                   "info depth %d seldepth %d%s score cp %d%s time 0 nodes 0 tbhits 1 nps 0 hashfull %d pv %s\n", 127,
                   127, field, report.score, wdlField(figures).c_str(), 0, move);
}

void writeTablebaseRoot(void* context, const TablebaseRootReport& report) {
    writeTablebaseRootWith(context, report, nullptr);
}

void writeTablebaseRootWdl(void* context, const TablebaseRootReport& report) {
    // The tables decided: certain figures, a 0 (a draw, or a result the fifty-move rule undoes) a draw.
    const WdlFigures figures = wdlFromTablebase(report.score);
    writeTablebaseRootWith(context, report, &figures);
}

void writeNoLegalMove(void* context, bool inCheck) {
    // Without legal moves, check alone tells mate from stalemate.
    protocolWrite(outputOf(context), inCheck ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n");
}

void writeNoLegalMoveWdl(void* context, bool inCheck) {
    // Mated, or stalemated: both certain.
    protocolWrite(outputOf(context),
                  inCheck ? "info depth 0 score mate 0 wdl 0 0 1000\n" : "info depth 0 score cp 0 wdl 0 1000 0\n");
}

}  // namespace

Reporter uciReporter(FILE* out, bool showWdl) {
    // Currmove lines carry no score, so both sets share writeCurrmove.
    if (showWdl) return {out, writeDepthWdl, writeCurrmove, writeTablebaseRootWdl, writeNoLegalMoveWdl};
    return {out, writeDepth, writeCurrmove, writeTablebaseRoot, writeNoLegalMove};
}

std::size_t formatDepthReport(char* text, std::size_t size, const DepthReport& report, bool showWdl) {
    const int v = report.score;
    // Mate in p plies shows (p + 1) / 2 moves, being mated in p plies -(p / 2); table wins
    // stay below the mate range and show in centipawns.
    const char* kind = "cp";
    // For example, a score of MATE - 3 gives (3 + 1) / 2 = mate 2, and -MATE + 4 gives -4 / 2 =
    // mate -2.
    int n = v;
    if (v > MATE_IN_MAX - 1)
        kind = "mate", n = (MATE + 1 - v) / 2;
    else if (v < -MATE_IN_MAX + 1)
        kind = "mate", n = (-MATE - v) / 2;

    // Each choice ends in a space because the next field, wdl or time, starts without one.
    const char* bound = report.bound == ScoreBound::Lower   ? " lowerbound "
                        : report.bound == ScoreBound::Upper ? " upperbound "
                                                            : " ";
    char field[24] = "";
    if (report.multipv > 0) std::snprintf(field, sizeof field, " multipv %d", report.multipv);
    // The figures follow the whole score field, its bound included.
    char wdl[32] = "";
    if (showWdl && report.root) {
        // The raw score goes in, not n: a converted mate count such as 2 would be read as two
        // centipawns.
        const WdlFigures f =
            wdlFromScore(v, wdlMaterial(*report.root), report.network ? WdlModel::Network : WdlModel::HandMade);
        std::snprintf(wdl, sizeof wdl, "wdl %d %d %d ", f.win, f.draw, f.loss);
    }
    // The returned length is the offset at which the moves are appended, so size must have room
    // for this whole fixed part.
    int length = std::snprintf(text, size,
                               "info depth %d seldepth %d%s score %s %d%s%stime %d nodes %" PRIu64
                               " nps %d tbhits %" PRIu64 " hashfull %d%s",
                               report.depth, report.seldepth, field, kind, n, bound, wdl, report.elapsed, report.nodes,
                               report.nps, report.tbhits, report.hashfull, report.length ? " pv " : "");
    // The margin of 8 covers a five-character move such as e7e8q, its space, the newline and the
    // terminator. With 2048 bytes, the last move may start at 2039, which puts the terminator at
    // 2046.
    for (int i = 0; i < report.length && length + 8 < static_cast<int>(size); i++) {
        if (report.root)
            moveToString(*report.root, report.line[i], text + length);
        else
            moveToString(report.line[i], text + length);
        while (text[length]) length++;
        text[length++] = ' ';
    }
    // The newline is counted in the returned length, the terminator is not.
    text[length++] = '\n';
    text[length] = '\0';
    return static_cast<std::size_t>(length);
}
