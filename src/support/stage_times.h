// Where a compilation spends its time, for a build configured with
// -DSBC_STAGE_TIMES=ON. Each stage of the compiler opens a `StageScope`
// while it works; the time from one change of stage to the next goes to the
// stage that was running, so a stage called from inside another (operand
// texts while an operation is reduced) is counted apart from its caller, and
// whatever opens no scope counts as "other". In every other build a scope is
// an empty object and the calls are nothing.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace sbc {

// The stages, in the order of the report.
enum class Stage : uint8_t {
    READ,      // reading the source into statements
    TOKENIZE,  // parting statements into words and looking them up
    PARSE,     // building an expression's records
    REDUCE,    // reducing the records and choosing instructions
    TEXT,      // operand texts and code lines
    WRITE,     // handing the output to the file
    OTHER,     // the statements' own work, and everything else
};
constexpr size_t STAGE_COUNT = 7;

// The times of one compilation, in ticks of the processor's time-stamp
// counter where there is one (reading it costs a few nanoseconds, a tenth
// of reading the system clock, so that the measuring disturbs less), else
// in nanoseconds. The whole is measured by the system clock too, and the
// report shares it out as the ticks fall.
struct StageTimes {
    std::array<uint64_t, STAGE_COUNT> spent{};          // ticks counted to each stage
    uint64_t since = 0;                                 // the tick at which the running stage last began
    Stage running = Stage::OTHER;                       // the stage that runs now
    std::chrono::steady_clock::time_point started{};    // when the compilation began
};

extern StageTimes& stageTimes;

#ifdef SBC_STAGE_TIMES
// Counts the time since the last change to the running stage and makes
// `stage` the running one; returns the stage that ran before.
Stage switchStage(Stage stage);

// The stage `stage` runs while the scope lives; the one before runs again
// when it ends.
class StageScope {
public:
    explicit StageScope(Stage stage) : previous_(switchStage(stage)) {}
    ~StageScope() { switchStage(previous_); }
    StageScope(const StageScope&) = delete;
    StageScope& operator=(const StageScope&) = delete;

private:
    Stage previous_;  // the stage to return to
};

// Starts the clock of a compilation, all stages at zero.
void startStageTimes();

// One line: each stage's time in milliseconds and its share of the whole.
std::string stageTimesReport();

// Starts the clock, and prints the report on standard error when it goes
// out of scope: also when the compilation ends by an error.
class StageTimesReport {
public:
    StageTimesReport() { startStageTimes(); }
    ~StageTimesReport();
    StageTimesReport(const StageTimesReport&) = delete;
    StageTimesReport& operator=(const StageTimesReport&) = delete;
};
#else
// Nothing: a scope that no one reads is expected, hence the attribute.
class [[gnu::unused]] StageScope {
public:
    explicit constexpr StageScope(Stage) {}
};
class [[gnu::unused]] StageTimesReport {};
#endif

}  // namespace sbc
