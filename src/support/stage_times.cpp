/*
 * Charges elapsed ticks to whichever stage is running, then turns those counts into a line of
 * milliseconds and percentages. startStageTimes must run first, since each switch measures from
 * the tick the last one left in the shared stageTimes.
 */
#include "support/stage_times.h"

#ifdef SBC_STAGE_TIMES
#include <cstdio>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace sbc {

namespace {

// Indexed by the value of Stage, so the order must match the enum.
constexpr std::array<const char*, STAGE_COUNT> STAGE_NAMES = {
    "read", "tokenize", "parse", "reduce", "operand texts and lines", "write", "other",
};

uint64_t ticks() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

}  // namespace

Stage switchStage(Stage stage) {
    const uint64_t now = ticks();
    const Stage previous = stageTimes.running;
    // One reading both ends the old stage and begins the new, so no ticks are lost between them.
    stageTimes.spent[static_cast<size_t>(previous)] += now - stageTimes.since;
    stageTimes.since = now;
    stageTimes.running = stage;
    return previous;
}

void startStageTimes() {
    stageTimes = {};
    stageTimes.started = std::chrono::steady_clock::now();
    // Without this, the first switch would charge the counter's whole value to OTHER.
    stageTimes.since = ticks();
}

std::string stageTimesReport() {
    // Switching to the running stage itself books its ticks up to now.
    switchStage(stageTimes.running);
    const double all = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stageTimes.started).count();
    uint64_t total = 0;
    for (const uint64_t spent : stageTimes.spent) total += spent;
    std::string report = "stage times:";
    for (size_t i = 0; i < STAGE_COUNT; ++i) {
        // With 300 of 1200 ticks and 50 ms in all, a stage gets 12.5 ms (25%).
        const double ms = total > 0 ? all * static_cast<double>(stageTimes.spent[i]) / static_cast<double>(total) : 0.0;
        char piece[96];
        std::snprintf(piece, sizeof piece, "%s %s %.1f ms (%.0f%%)", i == 0 ? "" : ",", STAGE_NAMES[i], ms,
                      all > 0 ? 100 * ms / all : 0.0);
        report += piece;
    }
    char end[48];
    std::snprintf(end, sizeof end, "; in all %.1f ms\n", all);
    return report + end;
}

StageTimesReport::~StageTimesReport() { std::fputs(stageTimesReport().c_str(), stderr); }

}  // namespace sbc
#endif
